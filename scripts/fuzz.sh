#!/usr/bin/env bash
# Fuzzes the file server's request handling with libFuzzer (clang) for
# KESTOVA_FUZZ_SECONDS seconds (default 300) in build/fuzz. New inputs
# collect in build/fuzz/corpus; a crash leaves its input in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${KESTOVA_FUZZ_SECONDS:-300}"
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
build=build/fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S host/fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --parallel "${KESTOVA_JOBS:-$(nproc)}" >/dev/null
mkdir -p "$build/corpus"
echo "fuzz: request_fuzzer for ${seconds}s"
log="$build/request_fuzzer.log"
if (cd "$build" && ./request_fuzzer -max_total_time="$seconds" -dict=../../host/fuzz/request.dict \
      -print_final_stats=1 corpus ../../host/fuzz/seeds) >"$log" 2>&1; then
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|Done [0-9]+ runs" "$log" || tail -n 3 "$log"
else
  cat "$log"
  echo "fuzz: request_fuzzer failed (log: $log)" >&2
  exit 1
fi
