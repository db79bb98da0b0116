#!/usr/bin/env bash
# Runs every benchmark (bench/*.sh) and prints one table: each figure beside
# its reference measured in the same run, with the ratio. Figures are
# printed, never asserted. Each benchmark's own output goes to
# build/bench/<name>.log; KESTOVA_BENCH_ONLY="page host-core" runs a subset.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/build-page.sh || exit 1
# The host is built unless the page is the only benchmark asked for.
if [ "$(tr -s ' ' '\n' <<< "${KESTOVA_BENCH_ONLY:-}" | grep -v '^$' | sort -u)" != page ]; then
  scripts/build-host.sh >/dev/null || exit 1
fi
out=build/bench
mkdir -p "$out"
rows="$out/rows.jsonl"
: >"$rows"
export KESTOVA_BENCH_ROWS="$PWD/$rows"
status=0
# The page first, then the host from its core outwards; any other bench/*.sh after.
names=(page host-core host-window bridge)
for b in bench/*.sh; do
  n=$(basename "$b" .sh)
  grep -qw -- "$n" <<< "${names[*]}" || names+=("$n")
done
for name in "${names[@]}"; do
  b="bench/$name.sh"
  [ -e "$b" ] || continue
  if [ -n "${KESTOVA_BENCH_ONLY:-}" ] && ! grep -qw "$name" <<< "$KESTOVA_BENCH_ONLY"; then continue; fi
  began=$SECONDS
  if bash "$b" >"$out/$name.log" 2>&1; then
    echo "bench: $name ($((SECONDS - began)) s, log $out/$name.log)"
  else
    echo "bench: $name FAILED ($((SECONDS - began)) s); last lines of $out/$name.log:"
    tail -n 15 "$out/$name.log"
    status=1
  fi
done
echo
python3 bench/table.py "$rows"
exit $status
