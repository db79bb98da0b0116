#!/usr/bin/env bash
# Builds everything and opens the planner in the desktop window.
#   scripts/run.sh         the built program (page embedded)
#   scripts/run.sh --dev   the Vite dev server on port 5180 and a development
#                          build of the host (build/host-dev) that loads it
set -euo pipefail
cd "$(dirname "$0")/.."

have_display() { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; }

if [ "${1:-}" = "--dev" ]; then
  [ -f dist/index.html ] || scripts/build-page.sh
  if ! have_display; then
    echo "no display: serving the page with the dev server only, open http://localhost:5180/ in a browser"
    cd page && exec npx vite --port 5180 --strictPort
  fi
  build=build/host-dev
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKESTOVA_DEV_SERVER=ON >/dev/null
  fi
  cmake --build "$build" --parallel "${KESTOVA_JOBS:-$(nproc)}" --target kestova
  (cd page && exec npx vite --port 5180 --strictPort) &
  vite=$!
  trap 'kill "$vite" 2>/dev/null || true' EXIT
  for _ in $(seq 1 100); do
    (exec 3<>/dev/tcp/127.0.0.1/5180) 2>/dev/null && break
    sleep 0.1
  done
  "$build/kestova"
  exit $?
fi

scripts/build-page.sh
scripts/build-host.sh
if ! have_display; then
  echo "no display: run \`make web\` to use the planner in a browser" >&2
  exit 1
fi
exec build/host/kestova
