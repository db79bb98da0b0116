#!/usr/bin/env bash
# Builds page/ into dist/.
set -euo pipefail
cd "$(dirname "$0")/../page"
npx vite build --logLevel warn
