"""Starts two window programs in turn under the ready probe; see host-window.sh."""
import json
import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

runs, host, bare, probe = int(sys.argv[1]), sys.argv[2], sys.argv[3], os.path.abspath(sys.argv[4])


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


def read_line(fd, deadline):
    data = b""
    while not data.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            return None
        chunk = os.read(fd, 4096)
        if not chunk:
            return None
        data += chunk
    return data.decode().strip()


def start(program):
    folder = tempfile.mkdtemp(prefix="kestova-bench-")
    read_end, write_end = os.pipe()
    env = dict(os.environ, XDG_DATA_HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               LD_PRELOAD=probe, KESTOVA_PROBE_FD=str(write_end))
    began = time.monotonic_ns()
    child = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                             pass_fds=(write_end,), start_new_session=True)
    os.close(write_end)
    try:
        line = read_line(read_end, time.monotonic() + 30)
        if not line or not line.startswith("ready "):
            raise SystemExit(f"{program} never got ready ({line!r})")
        _, ns, mark_ms = line.split()
        ready_ms = (int(ns) - began) / 1e6
        time.sleep(1.0)  # let the first paint and late loads settle
        pids = tree(child.pid)
        pss = sum(field(f"/proc/{p}/smaps_rollup", "Pss:") for p in pids) / 1024
        rss_peak = sum(field(f"/proc/{p}/status", "VmHWM:") for p in pids) / 1024
        ui_rss_peak = field(f"/proc/{child.pid}/status", "VmHWM:") / 1024
        return ready_ms, float(mark_ms), pss, rss_peak, ui_rss_peak, len(pids)
    finally:
        os.close(read_end)
        try:
            os.killpg(child.pid, signal.SIGTERM)
        except OSError:
            pass
        child.wait()
        shutil.rmtree(folder, ignore_errors=True)


programs = (("host", host), ("bare", bare))
for _, program in programs:
    start(program)  # not counted: fills the disk cache
results = {"host": [], "bare": []}
for _ in range(runs):
    for name, program in programs:
        results[name].append(start(program))


def med(name, i):
    return statistics.median(r[i] for r in results[name])


labels = ["start -> ready ms", "navigation -> mark ms", "PSS MB", "peak RSS MB", "UI peak RSS MB", "processes"]
print(f"{'':6} " + " ".join(f"{l:>22}" for l in labels) + f"   ({runs} starts each, median)")
for name in ("host", "bare"):
    print(f"{name:6} " + " ".join(f"{med(name, i):22.1f}" for i in range(len(labels))))
    for r in results[name]:
        print("       " + " ".join(f"{v:22.1f}" for v in r))

rows_path = os.environ.get("KESTOVA_BENCH_ROWS")
if rows_path:
    group = "host: window (shipped program vs bare WebKitGTK program)"
    reference = "bare WebKitGTK program, same files"
    rows = [
        ("start -> page ready (kestova-ready mark)", med("host", 0), "ms", med("bare", 0)),
        ("  of which navigation -> mark, in the page", med("host", 1), "ms", med("bare", 1)),
        ("PSS, program and its WebKit processes", med("host", 2), "MB", med("bare", 2)),
        ("peak RSS, summed over the processes", med("host", 3), "MB", med("bare", 3)),
        ("peak RSS, the program's own process", med("host", 4), "MB", med("bare", 4)),
        ("program file", os.path.getsize(host) / 1024, "KiB", os.path.getsize(bare) / 1024),
    ]
    with open(rows_path, "a") as f:
        for figure, value, unit, ref in rows:
            f.write(json.dumps({"group": group, "figure": figure, "value": value, "unit": unit,
                                "reference": reference, "ref": ref}) + "\n")
