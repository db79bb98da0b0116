#!/usr/bin/env bash
# Builds the host and runs its tests through CTest, then a short fuzzing run
# of the file server's request handling (when clang is there).
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
scripts/build-host.sh || exit 1
ctest --test-dir build/host --output-on-failure || status=1
if [ -x scripts/fuzz.sh ] && command -v clang++ >/dev/null; then
  KESTOVA_FUZZ_SECONDS="${KESTOVA_FUZZ_SECONDS:-20}" scripts/fuzz.sh || status=1
fi
exit $status
