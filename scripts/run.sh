#!/usr/bin/env bash
# Builds everything and opens the planner.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-page.sh
exec scripts/serve-page.sh
