#!/usr/bin/env bash
# Starts the viewer from the repository root, where it finds "Data\US Ranger.x".
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
if [ ! -x "$build/bin/morlith" ]; then
  echo "make run: the viewer program (build/bin/morlith) is not part of this build yet." >&2
  exit 1
fi
exec "$build/bin/morlith"
