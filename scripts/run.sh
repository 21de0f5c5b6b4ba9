#!/usr/bin/env bash
# Builds everything and starts triodex on the database in build/data.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$here/build" >/dev/null
if [ ! -f "$here/build/data/TRIODEXQ.TXT" ]; then
  echo "The database has not been generated yet (build/data)." >&2
  exit 1
fi
TRIODEX_DATA="$here/build/data" exec "$here/build/triodex" "$@"
