"""Starts two window programs in turn under the ready probe, with the session
bus this script runs under and with no session bus at all; see host-window.sh."""
import json
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

runs, host, bare, probe = int(sys.argv[1]), sys.argv[2], sys.argv[3], os.path.abspath(sys.argv[4])
bus = os.environ.get("DBUS_SESSION_BUS_ADDRESS")
if not bus:
    raise SystemExit("host_window.py: no DBUS_SESSION_BUS_ADDRESS; run it under dbus-run-session")
if not shutil.which("gdbus"):
    raise SystemExit("host_window.py: gdbus (libglib2.0-bin) is needed to watch the session bus")

# The two conditions a start is timed in: the bench's own session bus, which
# lives for the whole run as a desktop's does (the services a start brings up
# stay up for the next one), and none at all.
modes = {"bus": {"DBUS_SESSION_BUS_ADDRESS": bus}, "no bus": {}}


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


def wait_until(done, what, seconds=60):
    deadline = time.monotonic() + seconds
    while not done():
        if time.monotonic() > deadline:
            raise SystemExit(f"host_window.py: gave up after {seconds} s waiting for {what}")
        time.sleep(0.02)


def group_alive(pgid):
    """Whether any process of the group still runs (zombies nobody reaps count as ended)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # pid (comm) state ppid pgrp ...; comm may hold spaces and parentheses.
        state, _, pgrp = stat[stat.rindex(")") + 2:].split()[:3]
        if int(pgrp) == pgid and state not in "ZX":
            return True
    return False


def bus_call(method, *args):
    out = subprocess.run(["gdbus", "call", "--address", bus, "--dest", "org.freedesktop.DBus",
                          "--object-path", "/org/freedesktop/DBus", "--method", f"org.freedesktop.DBus.{method}",
                          *args], capture_output=True, text=True)
    return out.stdout if out.returncode == 0 else None


owners = {}  # unique connection name -> its process; a bus never gives a unique name twice


def bus_pids():
    """The processes that have a connection on the bench's bus."""
    listing = bus_call("ListNames")
    if listing is None:
        raise SystemExit("host_window.py: the session bus stopped answering")
    names = re.findall(r"'(:[0-9.]+)'", listing)
    for name in names:
        if name not in owners:
            reply = bus_call("GetConnectionUnixProcessID", name)
            found = reply and re.search(r"uint32 (\d+)", reply)
            owners[name] = int(found.group(1)) if found else None
    return {owners[n] for n in names}


def start(program, mode):
    folder = tempfile.mkdtemp(prefix="kestova-bench-")
    runtime = os.path.join(folder, "runtime")
    os.mkdir(runtime, 0o700)
    read_end, write_end = os.pipe()
    env = {k: v for k, v in os.environ.items() if k != "DBUS_SESSION_BUS_ADDRESS"}
    # A runtime folder of its own too: GLib takes $XDG_RUNTIME_DIR/bus as the
    # session bus when no address is given, so the no-bus start never finds
    # the desktop's, and no start hands over to a copy already running there.
    env.update(modes[mode], XDG_DATA_HOME=folder, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_RUNTIME_DIR=runtime, LD_PRELOAD=probe, KESTOVA_PROBE_FD=str(write_end))
    began = time.monotonic_ns()
    child = subprocess.Popen([program], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env,
                             pass_fds=(write_end,), start_new_session=True)
    os.close(write_end)
    pids = [child.pid]
    try:
        line = read_line(read_end, time.monotonic() + 60)
        if not line or not line.startswith("ready "):
            raise SystemExit(f"{program} ({mode}) never got ready ({line!r})")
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
        # The next start begins from nothing of this one: its WebKit processes
        # have ended, and on the bus its connections are gone, so the name the
        # shipped program holds for its single copy is free again (a start
        # that found it taken would only raise this one's window and end).
        wait_until(lambda: not group_alive(child.pid), f"{program}'s processes to end")
        wait_until(lambda: not bus_pids() & set(pids), f"{program}'s connections to leave the session bus")
        shutil.rmtree(folder, ignore_errors=True)


programs = (("host", host), ("bare", bare))
for mode in modes:
    for _, program in programs:
        start(program, mode)  # not counted: fills the disk cache, brings up the bus's services
results = {(mode, name): [] for mode in modes for name, _ in programs}
for _ in range(runs):
    for mode in modes:
        for name, program in programs:
            results[mode, name].append(start(program, mode))


def med(mode, name, i):
    return statistics.median(r[i] for r in results[mode, name])


labels = ["start -> ready ms", "navigation -> mark ms", "PSS MB", "peak RSS MB", "UI peak RSS MB", "processes"]
for mode in modes:
    print(f"{mode}:")
    print(f"{'':6} " + " ".join(f"{l:>22}" for l in labels) + f"   ({runs} starts each, median)")
    for name, _ in programs:
        print(f"{name:6} " + " ".join(f"{med(mode, name, i):22.1f}" for i in range(len(labels))))
        for r in results[mode, name]:
            print("       " + " ".join(f"{v:22.1f}" for v in r))

rows_path = os.environ.get("KESTOVA_BENCH_ROWS")
if rows_path:
    group = "host: window (shipped program vs bare WebKitGTK program)"
    reference = "bare WebKitGTK program, same files"
    rows = [
        ("start -> page ready (kestova-ready mark), session bus", med("bus", "host", 0), "ms", med("bus", "bare", 0)),
        ("start -> page ready, no session bus", med("no bus", "host", 0), "ms", med("no bus", "bare", 0)),
        ("  of which navigation -> mark, in the page (bus)", med("bus", "host", 1), "ms", med("bus", "bare", 1)),
        ("PSS, program and its WebKit processes (bus)", med("bus", "host", 2), "MB", med("bus", "bare", 2)),
        ("peak RSS, summed over the processes (bus)", med("bus", "host", 3), "MB", med("bus", "bare", 3)),
        ("peak RSS, the program's own process (bus)", med("bus", "host", 4), "MB", med("bus", "bare", 4)),
        ("program file", os.path.getsize(host) / 1024, "KiB", os.path.getsize(bare) / 1024),
    ]
    with open(rows_path, "a") as f:
        for figure, value, unit, ref in rows:
            f.write(json.dumps({"group": group, "figure": figure, "value": value, "unit": unit,
                                "reference": reference, "ref": ref}) + "\n")
