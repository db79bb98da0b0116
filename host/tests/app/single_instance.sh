#!/usr/bin/env bash
# One running copy per profile, on a session bus of its own: the first copy
# (the window test under the program's claim) ticks a task and starts the
# real program, which hands over and ends; a later run finds the tick.
#   single_instance.sh <window_test>
set -uo pipefail
data="$(mktemp -d /tmp/kestova-data-XXXXXX)"
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data" XDG_CONFIG_HOME="$data/config" NO_AT_BRIDGE=1
for mode in first after; do
  dbus-run-session -- xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$1" --single-instance="$mode" --gtest_filter='SingleInstance.*:WindowClose.*' >"$data/log" 2>&1
  rc=$?
  # The bus daemon's own chatter is not the test's.
  grep -v '^dbus-daemon\[' "$data/log"
  [ "$rc" -eq 0 ] || exit 1
done
