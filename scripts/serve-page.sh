#!/usr/bin/env bash
# Serves the built page from dist/ on http://localhost:5180/ until stopped.
set -euo pipefail
cd "$(dirname "$0")/../page"
echo "Kestova: serving dist/ on http://localhost:5180/ (Ctrl+C stops)"
exec npx vite preview --port 5180 --strictPort --host localhost
