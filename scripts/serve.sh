#!/usr/bin/env bash
# Builds everything, generates the database into build/data when any of its
# files is missing, installs the board page's library (npm ci in web/) when it
# is missing, and starts triodex-serve on it with the page at /. Arguments go
# on to triodex-serve (for example --port 8080).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs" >/dev/null
data=$root/build/data
for f in TRIODEXK.TXT TRIODEXN.TXT TRIODEXB.TXT TRIODEXR.TXT TRIODEXQ.TXT TRIODEXW.DTW; do
  if [ ! -f "$data/$f" ]; then
    mkdir -p "$data"
    "$root/build/triodex-gen" "$data" >/dev/null
    break
  fi
done
if [ ! -d "$root/web/node_modules/chessground" ]; then
  (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error) ||
    echo "npm ci failed in web/: the API works, the page at / has no board" >&2
fi
exec "$root/build/triodex-serve" --data "$data" --web "$root/web" "$@"
