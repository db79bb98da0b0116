#!/usr/bin/env bash
# Start -> page ready, and memory, of the desktop host beside a bare
# WebKitGTK program that shows the same files from memory. Both run in turn
# on one virtual display, each start with a fresh profile; medians printed.
#   KESTOVA_BENCH_RUNS (default 5) starts of each.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-host.sh >/dev/null
runs="${KESTOVA_BENCH_RUNS:-5}"
xvfb-run -a -s "-screen 0 1280x1024x24" python3 - "$runs" build/host/bench_host_window build/host/bench_bare_webview <<'PY'
import os, shutil, signal, statistics, subprocess, sys, tempfile, time

runs, host, bare = int(sys.argv[1]), sys.argv[2], sys.argv[3]

def tree(pid):
    """The process and all its descendants (WebKit's web and network processes)."""
    pids, todo = [], [pid]
    while todo:
        p = todo.pop()
        pids.append(p)
        try:
            with open(f"/proc/{p}/task/{p}/children") as f:
                todo += [int(c) for c in f.read().split()]
        except OSError:
            pass
    return pids

def field(path, name):
    try:
        with open(path) as f:
            for line in f:
                if line.startswith(name):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0

def start(program):
    data = tempfile.mkdtemp(prefix="kestova-bench-")
    env = dict(os.environ, XDG_DATA_HOME=data)
    began = time.monotonic_ns()
    child = subprocess.Popen([program], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env, text=True)
    line = child.stdout.readline().split()
    if len(line) != 2 or line[0] != "ready":
        child.kill(); raise SystemExit(f"{program} never got ready")
    ready_ms = (int(line[1]) - began) / 1e6
    time.sleep(1.0)  # let the first paint and late loads settle
    pids = tree(child.pid)
    names = sorted({open(f"/proc/{p}/comm").read().strip() for p in pids if os.path.exists(f"/proc/{p}/comm")})
    pss = sum(field(f"/proc/{p}/smaps_rollup", "Pss:") for p in pids) / 1024
    rss_peak = sum(field(f"/proc/{p}/status", "VmHWM:") for p in pids) / 1024
    for p in reversed(pids):
        try: os.kill(p, signal.SIGTERM)
        except OSError: pass
    child.wait()
    shutil.rmtree(data, ignore_errors=True)
    return ready_ms, pss, rss_peak, names

results = {"host": [], "bare": []}
for _ in range(runs):
    for name, program in (("host", host), ("bare", bare)):
        results[name].append(start(program))

def med(name, i): return statistics.median(r[i] for r in results[name])
print(f"processes measured: {', '.join(results['host'][0][3])}")
print(f"{'':6} {'start->ready ms':>16} {'PSS MB':>8} {'peak RSS MB':>12}   ({runs} starts each, median)")
for name in ("host", "bare"):
    print(f"{name:6} {med(name,0):16.0f} {med(name,1):8.0f} {med(name,2):12.0f}")
print(f"ratio host/bare: start->ready {med('host',0)/med('bare',0):.3f}, PSS {med('host',1)/med('bare',1):.3f}, "
      f"peak RSS {med('host',2)/med('bare',2):.3f}   (aim <= 1.05)")
PY
