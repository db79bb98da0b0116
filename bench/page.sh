#!/usr/bin/env bash
# The page in headless Chromium (page/test/bench/page-bench.js): start-up,
# a task tick and each tab with a long history beside the sample data, and
# the record store's whole-value write. KESTOVA_BENCH_RUNS (default 11)
# start-ups of each kind.
set -euo pipefail
cd "$(dirname "$0")/../page"
[ -f ../dist/index.html ] || ../scripts/build-page.sh
node test/bench/page-bench.js
