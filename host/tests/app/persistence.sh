#!/usr/bin/env bash
# Local storage written by one process is there for the next one with the
# same data folder:  persistence.sh <window_test>
set -euo pipefail
data="$(mktemp -d /tmp/kestova-data-XXXXXX)"
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data"
for mode in write read; do
  xvfb-run -a -s "-screen 0 1280x1024x24" "$1" --persistence="$mode" --gtest_filter='Persistence.*:WindowClose.*'
done
