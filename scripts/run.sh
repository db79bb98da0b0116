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

# Nothing is built for a window that cannot open.
if ! have_display; then
  echo "no display: run \`make web\` to use the planner in a browser" >&2
  exit 1
fi
# A first run (or one after make clean) needs the tools; later runs skip the check.
if [ ! -f page/node_modules/.kestova-lock ] || [ ! -f build/host/CMakeCache.txt ]; then
  scripts/install-deps.sh
fi
# The page is built again only when something under page/ (a file, or a
# folder whose files came or went) is newer than the last build.
page_changed() {
  [ ! -f dist/index.html ] ||
    [ -n "$(find page -path page/node_modules -prune -o -path page/test -prune -o \
              -newer dist/index.html -print -quit)" ]
}
if page_changed; then scripts/build-page.sh; fi
# Only the program: the tests and benchmarks wait for make test and make bench.
# Even a build with nothing to do costs seconds, so it is skipped when no
# input of the program changed since the last build from here.
stamp=build/host/.run-stamp
program_stale() {
  [ ! -f "$stamp" ] || [ ! -x build/host/kestova ] ||
    [ -n "$(find host/CMakeLists.txt host/cmake host/src host/resources host/tools dist \
              -newer "$stamp" -print -quit)" ]
}
if program_stale; then
  # Taken before the build: a file saved while it runs is newer still.
  mkdir -p build/host
  next="$(mktemp build/host/.run-stamp-XXXXXX)"
  scripts/build-host.sh kestova || { rm -f "$next"; exit 1; }
  mv "$next" "$stamp"
fi
exec build/host/kestova
