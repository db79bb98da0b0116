#!/usr/bin/env bash
# Configures (once) and builds the desktop host in build/host: everything,
# or only the targets named (scripts/build-host.sh kestova builds just the
# program). The page must have been built into dist/ first (make host does
# that). Builds with as many jobs as the machine has cores (KESTOVA_JOBS
# overrides).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/host
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
targets=()
for target in "$@"; do targets+=(--target "$target"); done
# Called from make, the build's own makes would announce every directory.
quiet=()
if grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$' "$build/CMakeCache.txt"; then quiet=(-- --no-print-directory); fi
cmake --build "$build" --parallel "${KESTOVA_JOBS:-$(nproc)}" "${targets[@]}" "${quiet[@]}"
