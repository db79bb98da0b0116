#!/usr/bin/env bash
# Start-up and memory of the shipped program (build/host/kestova itself: its
# entry, settings thread, services and all) beside a bare WebKitGTK program
# that serves the same embedded files the same way (the file server on a
# pool of workers, answers handed to the main loop); and the size of the
# program file beside the bare program's, which carries the same files.
#
# Neither program has a hook for this: host/bench/app/ready_probe.cpp is
# preloaded into both and reports when the page has set its "kestova-ready"
# mark. Start -> ready is taken from just before the process is started to
# the probe's message (both CLOCK_MONOTONIC). Memory is summed over the
# process and its WebKit children one second after ready. Both run in turn
# on one virtual display, each start with fresh data, config and runtime
# folders, after one start of each that is not counted; medians printed.
#
# The headline start is taken under one private session bus that lives for
# the whole bench, as a desktop's does: the shipped program is a
# GtkApplication and talks to the bus at start (its single-copy name, the
# desktop portals), and a bus started afresh for every start would time
# bringing up those services rather than the program. Each start ends, and
# its connections leave the bus, before the next begins. The same starts
# with no session bus at all are timed beside it.
#   KESTOVA_BENCH_RUNS (default 7) counted starts of each, in each condition.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-host.sh >/dev/null
runs="${KESTOVA_BENCH_RUNS:-7}"
xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- python3 bench/host_window.py "$runs" \
  build/host/kestova build/host/bench/bench_bare_webview build/host/bench/ready_probe.so
