#!/usr/bin/env bash
# Configures (once) and builds the desktop host in build/host. The page must
# have been built into dist/ first (make host does that). Builds with as many
# jobs as the machine has cores (KESTOVA_JOBS overrides).
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/host
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S host -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --parallel "${KESTOVA_JOBS:-$(nproc)}"
