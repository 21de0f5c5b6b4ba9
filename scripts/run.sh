#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks (scripts/setup.sh), builds
# triodex and triodex-gen in Release into build-run, checks the database in
# build-run/data with the generator's verifier and generates it again when a
# file is missing, damaged, outdated or part of a mixed set, then starts
# triodex on it. The log stays in the directory the script was called from;
# arguments go on to triodex.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
triodex_setup run

build=$root/build-run
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
if [ ! -f "$build/build.ninja" ]; then
  echo "== configuring $build (Release)"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
fi
echo "== building triodex and triodex-gen"
cmake --build "$build" -j "$jobs" --target triodex triodex-gen

data=$build/data
mkdir -p "$data"
if ! "$build/triodex-gen" --verify "$data" >"$build/verify.log" 2>&1; then
  echo "== generating the database into $data ($(grep 'triodex-gen:' "$build/verify.log" | tail -1 | sed 's/^triodex-gen: //'))"
  if ! "$build/triodex-gen" "$data" >"$build/generate.log" 2>&1; then
    cat "$build/generate.log" >&2
    exit 1
  fi
  grep 'sections written' "$build/generate.log"
fi
TRIODEX_DATA=$data exec "$build/triodex" "$@"
