#!/usr/bin/env bash
# Our move generation, SAN, UCI, FEN and PGN against chessops: the C++ tool
# writes the cases, check.mjs compares. Skipped (77) without Node, without
# the packages of package-lock.json (`npm ci` in this directory), or, for the
# PGN lines, without the depth-to-win files in the database directory.
# Usage: run.sh NOTATION_CASES [tool arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cases=$1
shift
if ! command -v node >/dev/null 2>&1; then
  echo "SKIP: node is not installed, so the check against chessops cannot run"
  exit 77
fi
if [ ! -f "$here/node_modules/chessops/package.json" ]; then
  echo "SKIP: chessops is not installed: run 'npm ci' in tests/probe/chessops"
  exit 77
fi
for ((i = 1; i < $#; ++i)); do
  if [ "${!i}" = --data ]; then
    j=$((i + 1))
    for f in TRIODEXW.DTW TRIODEXP.DTW; do
      if [ ! -f "${!j}/$f" ]; then
        echo "SKIP: no $f in ${!j}: the optimal lines need the depth to win"
        exit 77
      fi
    done
  fi
done
"$cases" "$@" | node "$here/check.mjs"
