#!/usr/bin/env bash
# Seventeen notifications the page was told were taken (one on its way, 16
# waiting), then the window closed at once: the real program, with a
# notification service on a session bus of its own that holds every call
# until told to answer. A service that answers once the window has closed
# still gets every one, in order, and nothing is said; one that never
# answers leaves the program ending all the same, with exit code 0 and one
# line saying how many were not shown.
#   close_with_notifications.sh <kestova> <ready probe library> <close_window> <notification_daemon>
# KESTOVA_TEST_TIME_SCALE stretches every deadline (sanitizer builds).
set -uo pipefail
program="$1" probe="$2" closer="$3" daemon="$4"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/kestova-close-XXXXXX)"
bus_pid="" daemon_pid=""
trap '[ -n "$daemon_pid" ] && kill "$daemon_pid" 2>/dev/null; [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
      rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
read -r address bus_pid < <(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 | tr '\n' ' ')
[ -n "$address" ] && [ -n "$bus_pid" ] || { echo "no private session bus"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS="$address"
scale="${KESTOVA_TEST_TIME_SCALE:-1}"
source "$here/wait_for.sh"
"$daemon" >"$work/daemon" 2>&1 &
daemon_pid=$!
wait_for $((30 * scale)) grep -q "^ready$" "$work/daemon" || { echo "no notification service:"; cat "$work/daemon"; exit 1; }

# The sample reminders go first, so that only the test's own notifications
# are sent.
cat >"$work/no-reminders.js" <<'JS'
localStorage.setItem('kestova_alarms_v1', '[]');
return true;
JS
for mode in answering stalled; do
  cat >"$work/send-$mode.js" <<JS
const sent = Array.from({ length: 17 }, (_, i) =>
  __HOST_INTERNALS__.invoke('plugin:notification|notify', { options: { title: '$mode ' + i } }));
return (await Promise.all(sent)).length;
JS
done

export KESTOVA_TEST_DAEMON_PID="$daemon_pid"
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  program="$1" probe="$2" closer="$3" work="$4" here="$5" daemon="$KESTOVA_TEST_DAEMON_PID"
  scale="${KESTOVA_TEST_TIME_SCALE:-1}"
  source "$here/wait_for.sh"
  pid=""
  fail() { echo "$1"; for f in err daemon; do echo "$f:"; cat "$work/$f"; done
           [ -n "$pid" ] && kill $pid 2>/dev/null; exit 1; }
  ended() { ! kill -0 "$1" 2>/dev/null; }
  # at_least <count> <line>: the service has printed <line> that many times.
  at_least() { [ "$(grep -cx "$2" "$work/daemon")" -ge "$1" ]; }
  # run_until_closed <script> <expected result>: starts the program, which
  # runs <script> in its page once the page is ready, closes its window as
  # soon as the script has given <expected result>, and waits for the
  # program to end with 0.
  run_until_closed() {
    LD_PRELOAD="$probe" KESTOVA_PROBE_FD=3 KESTOVA_PROBE_SCRIPT="$1" \
      "$program" >"$work/out" 2>"$work/err" 3>"$work/probe" &
    pid=$!
    wait_for $((60 * scale)) grep -q "^\(result\|error\) " "$work/probe" || fail "the page never ran $1"
    grep -qx "result $2" "$work/probe" || fail "$1 gave: $(grep "^\(result\|error\) " "$work/probe")"
    "$closer" Kestova || fail "no window titled Kestova"
    [ -z "${3:-}" ] || $3
    wait_for $((30 * scale)) ended $pid || fail "the program did not end after its window closed"
    wait $pid; rc=$?
    pid=""
    [ "$rc" -eq 0 ] || fail "the program ended with $rc, expected 0"
    [ ! -s "$work/out" ] || fail "standard output: $(cat "$work/out")"
  }
  answer_again() { kill -USR1 "$daemon"; }

  run_until_closed "$work/no-reminders.js" true

  kill -USR2 "$daemon"
  wait_for $((10 * scale)) at_least 1 stalled || fail "the service did not stall"
  run_until_closed "$work/send-answering.js" 17 answer_again
  [ ! -s "$work/err" ] || fail "something was said"
  wait_for $((10 * scale)) at_least 1 "call answering 16" || fail "not every notification reached the service"
  expected="$(for i in $(seq 0 16); do echo "call answering $i"; done)"
  [ "$(grep "^call answering " "$work/daemon")" = "$expected" ] || fail "not every notification reached the service, in order"

  kill -USR2 "$daemon"
  wait_for $((10 * scale)) at_least 2 stalled || fail "the service did not stall again"
  run_until_closed "$work/send-stalled.js" 17
  line="kestova: 17 desktop notifications were not shown: the window closed before the notification service took them"
  [ "$(cat "$work/err")" = "$line" ] || fail "standard error was other than: $line"
  [ "$(grep -c "^call stalled " "$work/daemon")" -eq 1 ] || fail "the stalled service got more than the first"
  exit 0
' _ "$program" "$probe" "$closer" "$work" "$here"
