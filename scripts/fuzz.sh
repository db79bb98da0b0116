#!/usr/bin/env bash
# Fuzzes the host with libFuzzer (clang) in build/fuzz: every fuzzer of
# host/fuzz runs KESTOVA_FUZZ_SECONDS seconds (default 600; make test runs
# 60), all at once, each on its own core when there are enough.
#   request_fuzzer  a request URL -> the file server's answer
#   utf8_fuzzer     the file server's two UTF-8 checks agree on every input
#   bridge_fuzzer   a bridge request or posted message -> the key, origin
#                   and access checks -> the page's answer
# Each starts from its seeds (host/fuzz/seeds/<name>) and its regression
# cases (host/fuzz/regressions/<name>: inputs that once found a fault, kept
# so they are tried first on every run). New inputs collect in
# build/fuzz/corpus/<name>; a fault leaves its input in
# build/fuzz/artifacts/<name>/, to be copied to the regression cases once
# fixed. The last line counts the fuzzers that held and that failed.
set -uo pipefail
cd "$(dirname "$0")/.."
seconds="${KESTOVA_FUZZ_SECONDS:-600}"
fuzzers=(request_fuzzer utf8_fuzzer bridge_fuzzer)
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi
build=build/fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S host/fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null || exit 1
fi
if ! cmake --build "$build" --parallel "${KESTOVA_JOBS:-$(nproc)}" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log"
  echo "fuzz: 0 passed, ${#fuzzers[@]} failed"
  exit 1
fi

run() {
  local name=$1 short=${1%_fuzzer}
  local corpus="$build/corpus/$name" artifacts="$build/artifacts/$name"
  mkdir -p "$corpus" "$artifacts"
  local inputs=("$corpus")
  for dir in "host/fuzz/regressions/$short" "host/fuzz/seeds/$short"; do
    [ -d "$dir" ] && inputs+=("$dir")
  done
  local flags=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$artifacts/")
  [ -f "host/fuzz/$short.dict" ] && flags+=(-dict="host/fuzz/$short.dict")
  "$build/$name" "${flags[@]}" "${inputs[@]}" >"$build/$name.log" 2>&1
}

echo "fuzz: ${fuzzers[*]} for ${seconds}s each"
pids=()
for name in "${fuzzers[@]}"; do
  run "$name" &
  pids+=($!)
done
passed=0 failed=0
for i in "${!fuzzers[@]}"; do
  name=${fuzzers[$i]}
  if wait "${pids[$i]}"; then
    passed=$((passed + 1))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log" | tail -1)
    echo "fuzz: $name held (${runs:-?} inputs)"
  else
    failed=$((failed + 1))
    tail -n 40 "$build/$name.log"
    echo "fuzz: $name FAILED (log $build/$name.log, input in $build/artifacts/$name/)"
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
