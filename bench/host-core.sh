#!/usr/bin/env bash
# Host core: serving embedded files against the bare Brotli decoder. Each
# benchmark runs in 50 short repetitions shuffled among the others; the
# ratio printed last is that of the medians of CPU time. Extra arguments go
# to the benchmark (e.g. --benchmark_repetitions=100, --benchmark_filter=index).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-host.sh >/dev/null
build/host/bench/host_core_bench "$@"
