#!/usr/bin/env bash
# Builds everything, generates the database into build/data when any of its
# six files is missing, and starts triodex on it. The log stays in the
# directory the script was called from; arguments go on to triodex.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j "$jobs" >/dev/null
data=$root/build/data
for f in TRIODEXK.TXT TRIODEXN.TXT TRIODEXB.TXT TRIODEXR.TXT TRIODEXQ.TXT TRIODEXW.DTW; do
  if [ ! -f "$data/$f" ]; then
    mkdir -p "$data"
    "$root/build/triodex-gen" "$data"
    break
  fi
done
TRIODEX_DATA=$data exec "$root/build/triodex" "$@"
