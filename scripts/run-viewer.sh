#!/usr/bin/env bash
# Starts the viewer from the repository root, so that the Open dialog starts beside Data/.
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
if [ ! -x "$build/bin/morlith" ]; then
  echo "make run: $build/bin/morlith was not built." >&2
  exit 1
fi
exec "$build/bin/morlith"
