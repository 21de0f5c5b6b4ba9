#!/usr/bin/env bash
# The longer check of the four-man files, too slow for the test command:
# builds in Release into build-bench, makes every four-man set into DIR (the
# first argument, default build-bench/four; sets finished there are kept),
# with the time and peak memory of the run, proves them all with --verify,
# checks the published depths through triodex-probe, and holds a few whole
# sets against a brute-force iteration from the rules (bench/four_check.cpp),
# and writes the figures of every set (bench/four_figures.cpp) to
# DIR/four-figures.txt.
#   FOUR_THREADS  threads of the runs (default: the cores)
#   FOUR_BRUTE    the sets for the brute force (default below)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
triodex_setup bench
build=$root/build-bench
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 8 ] && jobs=8
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRIODEX_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target triodex-gen triodex-probe four_check four_figures >/dev/null
data=${1:-$build/four}
mkdir -p "$data"
threads=()
[ -n "${FOUR_THREADS:-}" ] && threads=(--threads "$FOUR_THREADS")
timed() {  # timed NAME COMMAND...: wall, CPU and peak memory from GNU time where it exists
  local name=$1
  shift
  if [ -x /usr/bin/time ]; then
    /usr/bin/time -f "$name: %e s wall, %U s user, %S s system, %M KB peak" "$@"
  else
    "$@"
  fi
}
timed generation "$build/triodex-gen" --men 4 "${threads[@]}" "$data" | tail -1
echo "files: $(ls "$data"/*.dtw4 | wc -l), $(du -sh "$data" | cut -f1)"
timed verification "$build/triodex-gen" --verify "${threads[@]}" "$data" | tail -1

fail=0
while read -r want fen; do
  got=$("$build/triodex-probe" --data "$data" "$fen" | grep -o '"dtw":[^,]*' | head -1 | cut -d: -f2)
  if [ "$got" = "$want" ]; then echo "ok   $want  $fen"; else echo "FAIL $fen: $got, published $want"; fail=1; fi
done <<'FIGURES'
110 2Q2R2/8/8/8/8/8/8/1K5k w - - 0 1
-105 8/2NK4/8/8/8/B2k4/8/8 b - - 0 1
104 8/2NK4/8/8/8/B7/2k5/8 w - - 0 1
148 8/5N2/5B2/8/k7/8/8/2K5 w - - 0 1
50 7k/8/5K2/8/8/1R6/P7/8 w - - 0 1
142 8/1P6/8/8/8/K2P4/8/2k5 w - - 0 1
174 8/8/8/8/8/5P2/1B6/2N3k1 w - - 0 1
-11 8/8/8/pP6/8/5p2/1P6/8 w - a6 0 26
0 8/8/8/pP6/8/5p2/1P6/8 w - - 0 26
FIGURES
# shellcheck disable=SC2086
"$build/bench/four_check" "$data" ${FOUR_BRUTE:-KKKvK KKvKK QQQvR KPvKP} || fail=1
# The figures that need a walk over every position, per set and per kind of
# set: the longest wins and losses, the longest quiet run on an optimal line.
timed figures "$build/bench/four_figures" "$data" "${FOUR_THREADS:-4}" >"$data/four-figures.txt" || fail=1
tail -n 12 "$data/four-figures.txt"
exit $fail
