#!/usr/bin/env bash
# Screenshots of the built page (dist/) into shots/ (not committed): every tab
# at 390x844, 820x1180 and 1440x900 under each theme, plus landscape windows.
set -euo pipefail
cd "$(dirname "$0")/.."
out="$PWD/shots"
rm -rf "$out"
mkdir -p "$out"
cd page
node test/shots.js "$out"
echo "shots: $(find "$out" -name '*.png' | wc -l) screenshots in shots/"
