#!/usr/bin/env bash
# The real program on a virtual display, started with arguments (which it
# ignores), closed through its window once its page is ready: exit code 0,
# nothing on standard output, and nothing on standard error. The page
# starts with no reminders, so none falls due while the test runs.
#   program_close.sh <kestova> <close_window> <ready probe library>
# KESTOVA_TEST_TIME_SCALE stretches every deadline (sanitizer builds).
set -uo pipefail
program="$1" closer="$2" probe="$3"
here="$(cd "$(dirname "$0")" && pwd)"
data="$(mktemp -d /tmp/kestova-data-XXXXXX)"
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  program="$1" closer="$2" probe="$3" data="$4" here="$5"
  scale="${KESTOVA_TEST_TIME_SCALE:-1}"
  source "$here/wait_for.sh"
  # The probe reports on its own descriptor: standard output stays the
  # program'"'"'s, and must stay empty. Its script tells whether the page
  # shows no reminder for today, which the stored empty list gives.
  LD_PRELOAD="$probe" KESTOVA_PROBE_FD=3 KESTOVA_PROBE_START_SCRIPT="$here/no_reminders.js" \
    KESTOVA_PROBE_SCRIPT="$here/no_reminders_shown.js" \
    "$program" --some-flag value extra >"$data/out" 2>"$data/err" 3>"$data/probe" &
  pid=$!
  # Closed only once the page has loaded: loading must not write either.
  wait_for $((60 * scale)) grep -q "^\(result\|error\) " "$data/probe" || { echo "the page never became ready"; cat "$data/err"; kill $pid; exit 1; }
  grep -qx "result true" "$data/probe" || { echo "the page started with reminders: $(cat "$data/probe")"; kill $pid; exit 1; }
  "$closer" Kestova || { echo "no window titled Kestova"; kill $pid; exit 1; }
  if ! wait_for $((30 * scale)) sh -c "! kill -0 $pid 2>/dev/null"; then
    echo "the program did not end after its window closed"; kill $pid; exit 1
  fi
  wait $pid; rc=$?
  status=0
  [ "$rc" -eq 0 ] || { echo "exit code $rc, expected 0"; status=1; }
  [ ! -s "$data/err" ] || { echo "standard error:"; cat "$data/err"; status=1; }
  [ ! -s "$data/out" ] || { echo "standard output:"; cat "$data/out"; status=1; }
  [ -d "$data/com.kestova.app" ] || { echo "no profile folder under the data folder"; status=1; }
  mode="$(stat -c %a "$data/com.kestova.app")"
  [ "$mode" = 700 ] || { echo "the profile folder has mode $mode, expected 700"; status=1; }
  exit $status
' _ "$program" "$closer" "$probe" "$data" "$here"
