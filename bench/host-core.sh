#!/usr/bin/env bash
# Host core: serving embedded files against the bare Brotli decoder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-host.sh >/dev/null
build/host/bench/host_core_bench --benchmark_min_time=0.5 "$@"
