#!/usr/bin/env bash
# The real program with a data folder it cannot write: before any window it
# names the folder and the system's reason on standard error and exits 101.
#   unwritable_data_folder.sh <kestova>
# The superuser writes through permissions, so for it the folder is a
# read-only mount in a mount namespace of its own instead.
set -uo pipefail
program="$1"
root="$(mktemp -d /tmp/kestova-data-XXXXXX)"
trap 'chmod -R u+w "$root" 2>/dev/null; rm -rf "$root"' EXIT
status=0

# run_read_only <folder made read-only> <XDG_DATA_HOME>: exit code in $rc,
# standard error in $root/err, standard output in $root/out
run_read_only() {
  local folder="$1" home="$2"
  if [ "$(id -u)" -eq 0 ]; then
    XDG_DATA_HOME="$home" xvfb-run -a -s "-screen 0 1280x1024x24" unshare -m sh -c '
      mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$2"' _ "$folder" "$program" \
      >"$root/out" 2>"$root/err"
  else
    chmod 0500 "$folder"
    XDG_DATA_HOME="$home" xvfb-run -a -s "-screen 0 1280x1024x24" "$program" >"$root/out" 2>"$root/err"
  fi
  rc=$?
}
if [ "$(id -u)" -eq 0 ]; then reason="Read-only file system"; else reason="Permission denied"; fi

check() {
  local what="$1" expected="$2"
  [ "$rc" -eq 101 ] || { echo "$what: exit code $rc, expected 101"; status=1; }
  [ "$(cat "$root/err")" = "$expected" ] || { echo "$what: standard error was:"; cat "$root/err"; echo "expected: $expected"; status=1; }
  [ ! -s "$root/out" ] || { echo "$what: standard output:"; cat "$root/out"; status=1; }
}

# A read-only data home: the profile folder cannot be made.
mkdir -p "$root/home"
run_read_only "$root/home" "$root/home"
check "read-only data home" \
  "error while running application: the data folder $root/home/com.kestova.app cannot be created: $reason"

# An existing profile folder that has become read-only.
mkdir -p "$root/home2/com.kestova.app"
chmod 0700 "$root/home2/com.kestova.app"
run_read_only "$root/home2/com.kestova.app" "$root/home2"
check "read-only profile folder" \
  "error while running application: the data folder $root/home2/com.kestova.app is not writable: $reason"
exit $status
