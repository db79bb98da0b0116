#!/usr/bin/env bash
# Two starts of the real program on one data folder, with no session bus to
# hand over on: the second says in one line that another copy is using the
# folder, names it, and exits with 101 without opening a window; the first
# runs on, and a task it ticks after that is there at the next start. The
# first copy starts with no reminders, so none falls due while it runs.
#   second_start_without_bus.sh <kestova> <ready probe library> <close_window>
# KESTOVA_TEST_TIME_SCALE stretches every deadline (sanitizer builds).
set -uo pipefail
program="$1" probe="$2" closer="$3"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d /tmp/kestova-folder-XXXXXX)"
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" NO_AT_BRIDGE=1
# Nothing listens at this address, and with an address given nothing tries
# to start a bus either: every copy is on its own.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus-here"
# The first copy ticks a task once the test resizes its window, which it
# does after the second start has ended.
cat >"$work/tick.js" <<'JS'
await new Promise((resolve) => addEventListener('resize', resolve, { once: true }));
document.querySelector('.nav-btn[data-tab="check"]').click();
const box = document.querySelector('#taskList [data-task]:not(:checked)');
box.click();
return box.dataset.task;
JS
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  program="$1" probe="$2" closer="$3" work="$4" here="$5"
  scale="${KESTOVA_TEST_TIME_SCALE:-1}"
  source "$here/wait_for.sh"
  first=""
  fail() { echo "$1"; for f in err second-err; do [ -s "$work/$f" ] && { echo "$f:"; cat "$work/$f"; }; done
           [ -n "$first" ] && kill $first 2>/dev/null; exit 1; }
  ended() { ! kill -0 "$1" 2>/dev/null; }

  LD_PRELOAD="$probe" KESTOVA_PROBE_FD=3 KESTOVA_PROBE_START_SCRIPT="$here/no_reminders.js" \
    KESTOVA_PROBE_SCRIPT="$work/tick.js" \
    "$program" >"$work/out" 2>"$work/err" 3>"$work/probe" &
  first=$!
  wait_for $((60 * scale)) grep -q "^ready " "$work/probe" || fail "the first copy never became ready"

  "$program" >"$work/second-out" 2>"$work/second-err" &
  second=$!
  wait_for $((30 * scale)) ended $second || { kill $second; fail "the second start did not end"; }
  wait $second; rc=$?
  [ "$rc" -eq 101 ] || fail "the second start ended with $rc, expected 101"
  expected="error while running application: another copy of Kestova is using the data folder $XDG_DATA_HOME/com.kestova.app"
  [ "$(cat "$work/second-err")" = "$expected" ] || fail "the second start said other than: $expected"
  [ ! -s "$work/second-out" ] || fail "the second start wrote to standard output"

  ended $first && fail "the first copy ended with the second"
  "$closer" --resize 900 700 Kestova || fail "no window titled Kestova"
  wait_for $((30 * scale)) grep -q "^\(result\|error\) " "$work/probe" || fail "the first copy did not tick a task"
  task="$(sed -n "s/^result \(\".*\"\)$/\1/p" "$work/probe")"
  [ -n "$task" ] || fail "the first copy answered: $(grep "^\(result\|error\) " "$work/probe")"
  "$closer" Kestova || fail "no window to close"
  wait_for $((30 * scale)) ended $first || fail "the first copy did not end after its window closed"
  wait $first; rc=$?
  [ "$rc" -eq 0 ] || fail "the first copy ended with $rc, expected 0"
  [ ! -s "$work/err" ] || fail "the first copy said something"
  first=""

  # The next start, alone on the folder, finds the tick.
  cat >"$work/check.js" <<JS
const d = new Date();
const today = d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
const stored = JSON.parse(localStorage.getItem("kestova_taskcheck_v1") || "{}");
return !!(stored[today] && stored[today][$task] === true);
JS
  LD_PRELOAD="$probe" KESTOVA_PROBE_FD=3 KESTOVA_PROBE_SCRIPT="$work/check.js" \
    "$program" >"$work/out" 2>"$work/err" 3>"$work/probe-next" &
  first=$!
  wait_for $((60 * scale)) grep -q "^\(result\|error\) " "$work/probe-next" || fail "the next start never answered"
  grep -q "^result true$" "$work/probe-next" || fail "the tick of $task is gone: $(grep "^\(result\|error\) " "$work/probe-next")"
  "$closer" Kestova || fail "no window to close at the next start"
  wait_for $((30 * scale)) ended $first || fail "the next start did not end after its window closed"
  wait $first; rc=$?
  [ "$rc" -eq 0 ] || fail "the next start ended with $rc, expected 0"
  exit 0
' _ "$program" "$probe" "$closer" "$work" "$here"
