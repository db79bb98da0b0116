#!/usr/bin/env bash
# Builds the page and the host, then runs every test suite; all suites run
# even when one fails, and the exit code says whether any did.
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
step() {
  echo "== $1"
  shift
  "$@" || { echo "!! failed: $*"; status=1; }
}

scripts/build-page.sh || { echo "!! page build failed"; exit 1; }
step "page unit tests" bash -c 'cd page && npm run --silent test:unit'
step "page browser tests" bash -c 'cd page && npm run --silent test:browser'
if [ -f host/CMakeLists.txt ]; then
  step "host tests" scripts/test-host.sh
fi
exit $status
