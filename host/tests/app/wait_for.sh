# Sourced by the shell tests. wait_for <seconds> <command…>: runs the command
# until it succeeds or the seconds have passed; succeeds when it did. The
# deadline is the longest a busy machine may take, not how long to wait.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
