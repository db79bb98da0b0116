#!/usr/bin/env bash
# The page bridge inside the shipped program (build/host/kestova as it
# ships): a round trip of the version command from the page beside a bare
# scheme request whose answer is the same JSON text, and a burst of 1,000
# version commands at once beside 1,000 bare requests at once.
#
# The program carries no hook for this: the ready probe (host/bench/app) is
# preloaded, waits for the page's "kestova-ready" mark and then runs
# bench/bridge.js in the page. The bare requests go to a scheme the probe
# itself registers and answers at once on the main thread, so the ratio is
# what the bridge adds: its page scripts, the key, origin and access checks,
# reading the body, and the answer. One start on a virtual display with
# fresh data and config folders; medians printed, every figure in the log.
set -euo pipefail
cd "$(dirname "$0")/.."
source host/bench/app/probe_result.sh
scripts/build-host.sh >/dev/null
program=$PWD/build/host/kestova
probe=$PWD/build/host/bench/ready_probe.so
folder=$(mktemp -d /tmp/kestova-bench-bridge-XXXXXX)
pid=
# The program, its WebKit processes and the display run in a session of
# their own, so the whole of it ends with this script.
trap '[ -n "$pid" ] && kill -- -"$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$folder"' EXIT
out="$folder/probe.out"
: >"$out"
XDG_DATA_HOME="$folder/data" XDG_CONFIG_HOME="$folder/config" LD_PRELOAD="$probe" \
  KESTOVA_PROBE_SCRIPT="$PWD/bench/bridge.js" KESTOVA_PROBE_FD=3 \
  setsid xvfb-run -a -s "-screen 0 1280x1024x24" "$program" 3>"$out" >/dev/null 2>"$folder/stderr" &
pid=$!
line=$(probe_result "$out" "$pid" 120)
if [[ "$line" != result\ * ]]; then
  echo "bridge: no figures from the page: ${line:-no answer}" >&2
  cat "$folder/stderr" >&2
  exit 1
fi
python3 - "${line#result }" <<'EOF'
import json
import os
import sys

r = json.loads(sys.argv[1])
print(json.dumps(r, indent=1))
if r["wrong"]:
    raise SystemExit(f"bridge: {r['wrong']} answers were not the version text")
group = "host: bridge (inside the shipped program)"
rows = [
    (f"version command, one round trip (median of {r['blocks']} x {r['block']} in a row)", r["trip"]["bridge"],
     "bare scheme request, answer of the same size", r["trip"]["bare"]),
    (f"{r['burstSize']:,} version commands in parallel (median of {r['bursts']})", r["burst"]["bridge"],
     f"{r['burstSize']:,} bare scheme requests in parallel", r["burst"]["bare"]),
]
path = os.environ.get("KESTOVA_BENCH_ROWS")
if path:
    with open(path, "a") as f:
        for figure, value, reference, ref in rows:
            f.write(json.dumps({"group": group, "figure": figure, "value": value, "unit": "ms",
                                "reference": reference, "ref": ref}) + "\n")
EOF
