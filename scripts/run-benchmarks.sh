#!/usr/bin/env bash
# Runs every benchmark program; each ends its output with its "target ...: ... met|missed" lines.
set -uo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
status=0
for program in "$build"/bin/bench-*; do
  [ -x "$program" ] || continue
  echo "== $(basename "$program")"
  "$program" || status=1
done
exit $status
