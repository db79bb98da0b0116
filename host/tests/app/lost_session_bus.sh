#!/usr/bin/env bash
# The real program on a session bus of its own that goes away while the
# program runs: the program says so in one line on standard error and runs
# on, a second start then cannot hand over and ends with 101 saying the
# data folder is in use, the first copy's page still answers (it sees the
# window resized), and closing the window ends it with 0. The page starts
# with no reminders, so none falls due while the test runs.
#   lost_session_bus.sh <kestova> <ready probe library> <close_window>
# KESTOVA_TEST_TIME_SCALE stretches every deadline (sanitizer builds).
set -uo pipefail
program="$1" probe="$2" closer="$3"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/kestova-bus-XXXXXX)"
bus_pid=""
trap '[ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
read -r address bus_pid < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | tr '\n' ' ')
[ -n "$address" ] && [ -n "$bus_pid" ] || { echo "no private session bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="$address"
cat >"$work/resized.js" <<'JS'
await new Promise((resolve) => addEventListener('resize', resolve, { once: true }));
return [innerWidth, innerHeight];
JS
export KESTOVA_TEST_BUS_PID="$bus_pid"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  program="$1" probe="$2" closer="$3" work="$4" here="$5"
  scale="${KESTOVA_TEST_TIME_SCALE:-1}"
  source "$here/wait_for.sh"
  LD_PRELOAD="$probe" KESTOVA_PROBE_FD=3 KESTOVA_PROBE_START_SCRIPT="$here/no_reminders.js" \
    KESTOVA_PROBE_SCRIPT="$work/resized.js" \
    "$program" >"$work/out" 2>"$work/err" 3>"$work/probe" &
  pid=$!
  fail() { echo "$1"; echo "standard error:"; cat "$work/err"; kill $pid 2>/dev/null; exit 1; }
  wait_for $((60 * scale)) grep -q "^ready " "$work/probe" || fail "the page never became ready"
  kill "$KESTOVA_TEST_BUS_PID"
  wait_for $((30 * scale)) grep -q "session bus has gone" "$work/err" || fail "nothing said the bus went"
  kill -0 $pid 2>/dev/null || fail "the program ended with the bus"
  "$program" >"$work/second-out" 2>"$work/second-err" &
  second=$!
  wait_for $((30 * scale)) sh -c "! kill -0 $second 2>/dev/null" || { kill $second; fail "the second start did not end"; }
  wait $second; rc=$?
  [ "$rc" -eq 101 ] || fail "the second start ended with $rc, expected 101"
  grep -qx "error while running application: another copy of Kestova is using the data folder $XDG_DATA_HOME/com.kestova.app" \
    "$work/second-err" || fail "the second start said: $(cat "$work/second-err")"
  kill -0 $pid 2>/dev/null || fail "the program ended with the second start"
  "$closer" --resize 900 700 Kestova || fail "no window titled Kestova"
  wait_for $((30 * scale)) grep -q "^\(result\|error\) " "$work/probe" || fail "the page did not answer after the bus went"
  grep -q "^result \[900,700\]$" "$work/probe" || fail "the page saw: $(grep "^\(result\|error\) " "$work/probe")"
  "$closer" Kestova || fail "no window to close"
  wait_for $((30 * scale)) sh -c "! kill -0 $pid 2>/dev/null" || fail "the program did not end after its window closed"
  wait $pid; rc=$?
  status=0
  [ "$rc" -eq 0 ] || { echo "exit code $rc, expected 0"; status=1; }
  # Nothing may be said but the line about the bus.
  lines=$(wc -l <"$work/err")
  [ "$lines" -eq 1 ] || { echo "standard error holds $lines lines, expected the one about the bus:"; cat "$work/err"; status=1; }
  [ ! -s "$work/out" ] || { echo "standard output:"; cat "$work/out"; status=1; }
  exit $status
' _ "$program" "$probe" "$closer" "$work" "$here"
