#!/usr/bin/env bash
# The shipped program under 1,000 requests at once from its own page: the
# ready probe (host/bench/app) runs burst.js in the page once it is ready,
# and every answer must be the one its file gets alone. A sanitizer report
# on standard error fails the test too.
#   parallel_requests.sh <program> <ready probe library> [more libraries to preload]
set -euo pipefail
program=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../bench/app/probe_result.sh"
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"; [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null || true' EXIT
preload=$(IFS=:; echo "$*")
LD_PRELOAD="$preload" KESTOVA_PROBE_SCRIPT="$here/burst.js" "$program" >"$out" 2>"$err" &
pid=$!
line=$(probe_result "$out" "$pid" $((180 * ${KESTOVA_TEST_TIME_SCALE:-1})))
echo "${line:-no answer from the page}"
if grep -q 'Sanitizer\|runtime error' "$err"; then
  cat "$err"
  exit 1
fi
[[ "$line" == result\ * && "$line" == *'"requests":1000'* && "$line" == *'"same":1000'* ]]
