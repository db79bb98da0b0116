#!/usr/bin/env bash
# The page bridge inside the shipped program: a round trip of the version
# command beside a bare scheme request of the same size, and a burst of
# 1,000 calls in parallel. Until the host has a bridge, the rows say so.
set -euo pipefail
cd "$(dirname "$0")/.."
group="host: bridge (inside the shipped program)"
row() {
  [ -n "${KESTOVA_BENCH_ROWS:-}" ] || return 0
  printf '{"group":"%s","figure":"%s","value":null,"reference":"%s","note":"n/a (bridge not built)"}\n' \
    "$group" "$1" "$2" >>"$KESTOVA_BENCH_ROWS"
}
if [ ! -d host/src/bridge ]; then
  echo "bridge: not built on this branch"
  row "version command, one round trip" "bare scheme request, answer of the same size"
  row "1,000 version commands in parallel" "1,000 bare scheme requests in parallel"
  exit 0
fi
echo "bridge: host/src/bridge exists but this benchmark has not been written for it yet" >&2
exit 1
