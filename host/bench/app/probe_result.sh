# Sourced by the scripts that run a script in the page through the ready
# probe. probe_result <probe output> <pid> <seconds>: waits until the probe
# has written its "result …" or "error …" line, the process has ended, or
# the seconds have passed, then prints that line (nothing when there is none).
probe_result() {
  local out=$1 pid=$2 tenths=$(($3 * 10))
  for _ in $(seq 1 "$tenths"); do
    grep -q '^\(result\|error\) ' "$out" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  grep '^\(result\|error\) ' "$out" || true
}
