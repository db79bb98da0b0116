#!/usr/bin/env bash
# Runs the benchmarks: figures are printed, never asserted.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-page.sh
for b in bench/*.sh; do
  [ -e "$b" ] || continue
  echo "== $b"
  bash "$b"
done
