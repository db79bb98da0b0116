#!/usr/bin/env bash
# Notifications the page was told were taken, then the window closed at
# once: the real program, with a notification service on a session bus of
# its own that holds every call until told to answer. A service that
# answers once the window has closed still gets every one, in order, and
# nothing is said. One that never answers leaves the program ending all the
# same, with exit code 0, and every notification but the one it holds is
# said once: those still waiting in one line as the program ends, those a
# stall refused in a line of their own. A start while a copy is closing
# opens its own window once that copy has ended.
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
# send-<mode>-<count>.js: sends <count> notifications titled "<mode>-<count> <i>"
# at once and gives how many were taken and how many refused.
for run in answering-17 stalled-16 stalled-17 stalled-200 closing-17; do
  cat >"$work/send-$run.js" <<JS
const sent = Array.from({ length: ${run#*-} }, (_, i) =>
  __HOST_INTERNALS__.invoke('plugin:notification|notify', { options: { title: '$run ' + i } }));
const settled = await Promise.allSettled(sent);
return settled.filter((s) => s.status === 'fulfilled').length + ' ' + settled.filter((s) => s.status === 'rejected').length;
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
  # start <script> <expected result>: starts the program, which runs
  # <script> in its page once the page is ready, and waits for the script
  # to give <expected result>. Each start writes the same files; they are
  # emptied here first, since the shell that starts the program empties them
  # only once it runs, and the wait would read what the last run left.
  start() {
    : >"$work/out"; : >"$work/err"; : >"$work/probe"
    LD_PRELOAD="$probe" KESTOVA_PROBE_FD=3 KESTOVA_PROBE_SCRIPT="$1" \
      "$program" >"$work/out" 2>"$work/err" 3>"$work/probe" &
    pid=$!
    wait_for $((60 * scale)) grep -q "^\(result\|error\) " "$work/probe" || fail "the page never ran $1"
    grep -qx "result $2" "$work/probe" || fail "$1 gave: $(grep "^\(result\|error\) " "$work/probe")"
  }
  # run_until_closed <script> <expected result> [<then>]: starts, closes the
  # window as soon as the script has given <expected result>, runs <then>,
  # and waits for the program to end with 0.
  run_until_closed() {
    start "$1" "$2"
    "$closer" Kestova || fail "no window titled Kestova"
    [ -z "${3:-}" ] || $3
    wait_for $((30 * scale)) ended $pid || fail "the program did not end after its window closed"
    wait $pid; rc=$?
    pid=""
    [ "$rc" -eq 0 ] || fail "the program ended with $rc, expected 0"
    [ ! -s "$work/out" ] || fail "standard output: $(cat "$work/out")"
  }
  answer_again() { kill -USR1 "$daemon"; }
  # counted <file>: the notifications its lines say the service never got.
  counted() {
    awk "/^kestova: [0-9]+ desktop notifications? (was|were) (not shown|refused): / { n += \$2 }
         /^kestova: a desktop notification was not shown: / { n += 1 }
         END { print n + 0 }" "$1"
  }
  name_free() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:com.kestova.app | grep -q "boolean false"
  }

  run_until_closed "$work/no-reminders.js" true

  kill -USR2 "$daemon"
  wait_for $((10 * scale)) at_least 1 stalled || fail "the service did not stall"
  run_until_closed "$work/send-answering-17.js" "\"17 0\"" answer_again
  [ ! -s "$work/err" ] || fail "something was said"
  wait_for $((10 * scale)) at_least 1 "call answering-17 16" || fail "not every notification reached the service"
  expected="$(for i in $(seq 0 16); do echo "call answering-17 $i"; done)"
  [ "$(grep "^call answering-17 " "$work/daemon")" = "$expected" ] || fail "not every notification reached the service, in order"

  # The service stalls from here on. [count, taken, refused, the lines]
  kill -USR2 "$daemon"
  wait_for $((10 * scale)) at_least 2 stalled || fail "the service did not stall again"
  not_shown_line() { echo "kestova: $1 desktop notifications were not shown: the window closed before the notification service took them"; }
  refused_line() { echo "kestova: $1 desktop notifications were refused: the notification service is not keeping up"; }
  while read -r count taken refused; do
    run_until_closed "$work/send-stalled-$count.js" "\"$taken $refused\""
    [ "$(grep -c "^call stalled-$count " "$work/daemon")" -eq 1 ] || fail "$count: the stalled service got more than the first"
    [ "$(counted "$work/err")" -eq $((count - 1)) ] || fail "$count: the lines do not count $((count - 1)) not shown"
    expected="$([ "$refused" -eq 0 ] || refused_line "$refused"; not_shown_line $((taken - 1)))"
    [ "$(cat "$work/err")" = "$expected" ] || fail "$count: standard error was other than: $expected"
  done <<ROWS
16 16 0
17 17 0
200 17 183
ROWS

  # A start while a copy is closing, once that copy has let go of the name
  # on the bus: it waits for the data folder and opens a window of its own.
  start "$work/send-closing-17.js" "\"17 0\""
  first=$pid
  "$closer" Kestova || fail "no window titled Kestova"
  wait_for $((10 * scale)) name_free || fail "the closing copy kept its name on the bus"
  ended $first && fail "the closing copy ended before the second start"
  cat >"$work/second.js" <<JS
return document.querySelector(".nav-btn[data-tab=\"today\"]") !== null;
JS
  LD_PRELOAD="$probe" KESTOVA_PROBE_FD=3 KESTOVA_PROBE_SCRIPT="$work/second.js" \
    "$program" >"$work/second-out" 2>"$work/second-err" 3>"$work/second-probe" &
  pid=$!
  wait_for $((30 * scale)) ended $first || fail "the closing copy did not end"
  wait $first; rc=$?
  [ "$rc" -eq 0 ] || fail "the closing copy ended with $rc, expected 0"
  [ "$(cat "$work/err")" = "$(not_shown_line 16)" ] || fail "the closing copy said other than: $(not_shown_line 16)"
  wait_for $((60 * scale)) grep -q "^\(result\|error\) " "$work/second-probe" ||
    fail "the second start opened no page: $(cat "$work/second-err")"
  grep -qx "result true" "$work/second-probe" || fail "the second start gave: $(cat "$work/second-probe")"
  "$closer" Kestova || fail "the second start has no window titled Kestova"
  wait_for $((30 * scale)) ended $pid || fail "the second start did not end after its window closed"
  wait $pid; rc=$?
  pid=""
  [ "$rc" -eq 0 ] || fail "the second start ended with $rc, expected 0"
  [ ! -s "$work/second-err" ] || fail "the second start said: $(cat "$work/second-err")"
  exit 0
' _ "$program" "$probe" "$closer" "$work" "$here"
