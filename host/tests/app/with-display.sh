#!/usr/bin/env bash
# Runs a command on a fresh virtual display with a fresh, empty data folder,
# and configuration folder, so tests never touch the user's profile:  with-display.sh <command> [args]
set -euo pipefail
data="$(mktemp -d /tmp/kestova-data-XXXXXX)"
trap 'rm -rf "$data"' EXIT
export XDG_DATA_HOME="$data"
# The user's own settings (default browser among them) stay out of it too.
export XDG_CONFIG_HOME="$data/config"
exec_in_display() { xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; }
exec_in_display "$@"
