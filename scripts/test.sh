#!/usr/bin/env bash
# Builds the page and the host, then runs every test suite; all suites run
# even when one fails, and the exit code says whether any did. The last line
# adds up what the runners counted.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
n=0
step() {
  local name=$1
  shift
  n=$((n + 1))
  echo "== $name"
  "$@" 2>&1 | tee "$logs/$n.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "!! failed: $name"; status=1; }
}

scripts/build-page.sh || { echo "!! page build failed"; exit 1; }
step "page unit tests" bash -c 'cd page && npm run --silent test:unit'
step "page browser tests" bash -c 'cd page && npm run --silent test:browser'
if [ -f host/CMakeLists.txt ]; then
  step "host tests" scripts/test-host.sh
fi

# node's runner closes with "ℹ pass N" / "ℹ fail N"; every CTest run (the
# host's own, then its sanitizer runs) with "… tests passed, N tests failed
# out of M"; scripts/fuzz.sh with "fuzz: N passed, N failed".
passed=0 failed=0
for log in "$logs"/*.log; do
  p=$(sed -n 's/^ℹ pass \([0-9]*\)$/\1/p' "$log" | tail -1)
  f=$(sed -n 's/^ℹ fail \([0-9]*\)$/\1/p' "$log" | tail -1)
  passed=$((passed + ${p:-0}))
  failed=$((failed + ${f:-0}))
  while read -r f total; do
    passed=$((passed + total - f))
    failed=$((failed + f))
  done < <(sed -n -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1 \2/p' "$log")
  while read -r p f; do
    passed=$((passed + p))
    failed=$((failed + f))
  done < <(sed -n -E 's/^fuzz: ([0-9]+) passed, ([0-9]+) failed$/\1 \2/p' "$log")
done
[ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
echo "tests: $passed passed, $failed failed"
exit $status
