#!/usr/bin/env bash
# Builds everything, generates the database into build/data when any of its
# files is missing, and starts triodex-serve on it (loopback, port 9000 unless
# told otherwise), serving the page in web/ where there is one. Arguments go
# on to triodex-serve, e.g. scripts/serve.sh --port 8080.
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
web=()
[ -d "$root/web" ] && web=(--web "$root/web")
exec "$root/build/triodex-serve" --data "$data" "${web[@]}" "$@"
