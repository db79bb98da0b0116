#!/usr/bin/env bash
# The real program on a virtual display, started with arguments (which it
# ignores), closed through its window: exit code 0 and nothing on standard
# error or output.   program_close.sh <kestova> <close_window>
set -uo pipefail
program="$1" closer="$2"
data="$(mktemp -d /tmp/kestova-data-XXXXXX)"
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  program="$1" closer="$2" data="$3"
  "$program" --some-flag value extra >"$data/out" 2>"$data/err" &
  pid=$!
  for _ in $(seq 1 200); do
    "$closer" --probe Kestova >/dev/null 2>&1 && break
    # Give the page time to load before closing: loading must not write either.
    sleep 0.1
  done
  sleep 3
  "$closer" Kestova || { echo "no window titled Kestova"; kill $pid; exit 1; }
  for _ in $(seq 1 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then echo "the program did not end after its window closed"; kill $pid; exit 1; fi
  wait $pid; rc=$?
  status=0
  [ "$rc" -eq 0 ] || { echo "exit code $rc, expected 0"; status=1; }
  [ ! -s "$data/err" ] || { echo "standard error:"; cat "$data/err"; status=1; }
  [ ! -s "$data/out" ] || { echo "standard output:"; cat "$data/out"; status=1; }
  [ -d "$data/com.kestova.app" ] || { echo "no profile folder under the data folder"; status=1; }
  mode="$(stat -c %a "$data/com.kestova.app")"
  [ "$mode" = 700 ] || { echo "the profile folder has mode $mode, expected 700"; status=1; }
  exit $status
' _ "$program" "$closer" "$data"
