#!/usr/bin/env bash
# The four-man benchmarks, minutes long (scripts/bench.sh runs them when
# BENCH_FOUR=1): builds in Release into build-bench, makes every four-man set
# into a fresh directory on all cores and again on two (taskset), with the
# wall time, CPU time and peak memory of each run, the files' size, the proof
# of all of them, and the probing figures over that directory: an answer
# with all its moves (Google Benchmark, bench/four_bench.cpp), triodex-probe
# over 100,000 four-man FENs on one core, triodex-serve under wrk on
# loopback with its peak memory while every set is asked. Each figure beside
# its target or floor. It reports; it never fails on a missed target.
# The probing runs over two workloads: warm, 1,000 random positions of every
# set asked again and again (their blocks, about 90 MB, stay in the default
# cache of 256 MiB after the first pass), and cold, random positions of
# every set that do not come back (nearly every look-up reads a block: the
# files' values decompressed are 6.6 GB).
#   FOUR_DIR        keep the all-cores files here (default: a temporary one)
#   FOUR_GENERATE   0: measure the probing only, over the files already in
#                   FOUR_DIR (default 1: make them, on all cores and on two)
#   FOUR_TWO_CORES  0 skips the two-core run (default 1)
#   BENCH_SECONDS   seconds of each wrk run (default 5)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
triodex_setup bench
build=$root/build-bench
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 8 ] && jobs=8
seconds=${BENCH_SECONDS:-5}
echo "building in $build (Release)..." >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRIODEX_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target triodex-gen triodex-probe triodex-serve \
  triodex_four_bench triodex_bench_fens >/dev/null

work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
data=${FOUR_DIR:-$work/four}
generate=${FOUR_GENERATE:-1}
if [ "$generate" = 0 ] && [ -z "${FOUR_DIR:-}" ]; then
  echo "FOUR_GENERATE=0 needs FOUR_DIR, the directory of the files" >&2
  exit 2
fi
mkdir -p "$data"
[ "$generate" = 0 ] || rm -f "$data"/*.dtw4
row() { printf '%-42s %14s   %s\n' "$1" "$2" "$3"; }
verdict() { if awk -v a="$1" -v b="$2" 'BEGIN {exit !(a + 0 < b + 0)}'; then echo met; else echo MISSED; fi; }
# timed NAME COMMAND...: GNU time's wall seconds, CPU seconds (user +
# system) and peak KB into $work/NAME.time.
timed() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S %M' -o "$work/$name.time" "$@" >"$work/$name.out" 2>&1
}
field() { awk -v f="$2" '{print $f}' "$work/$1.time"; }
cpu() { awk '{printf "%.0f", $2 + $3}' "$work/$1.time"; }

cores=$(nproc)
if [ "$generate" != 0 ]; then
echo "generating every four-man set on $cores cores (load now: $(cut -d' ' -f1-3 /proc/loadavg))..." >&2
timed all "$build/triodex-gen" --men 4 "$data"
if [ "${FOUR_TWO_CORES:-1}" != 0 ] && command -v taskset >/dev/null; then
  echo "generating them again on two cores (taskset -c 0,1)..." >&2
  mkdir -p "$work/two"
  timed two taskset -c 0,1 "$build/triodex-gen" --men 4 "$work/two"
  if ! cmp -s <(cd "$data" && cat $(ls *.dtw4 | sort) | md5sum) <(cd "$work/two" && cat $(ls *.dtw4 | sort) | md5sum); then
    echo "the files of the two runs differ" >&2
  fi
  rm -rf "$work/two"
fi
echo "proving them..." >&2
timed verify "$build/triodex-gen" --verify "$data"
bytes=$(cat "$data"/*.dtw4 | wc -c)

echo
printf '%-42s %14s   %s\n' "four-man benchmark" "figure" "target / floor"
w=$(field all 1)
row "four/generate/all_cores/wall" "$w s" "$cores threads; target < 180 s: $(verdict "$w" 180)"
c=$(cpu all)
row "four/generate/all_cores/cpu" "$c s" "target <= 500 s (a tenth of the 5,000 s anchor): $(verdict "$c" 501); the field's WDL+DTZ generator ~3,300 s: $(verdict "$c" 3300)"
row "four/generate/all_cores/peak_memory" "$(field all 4) KB" "target < 8 GB: $(verdict "$(field all 4)" 8388608)"
if [ -f "$work/two.time" ]; then
  w2=$(field two 1)
  row "four/generate/two_cores/wall" "$w2 s" "taskset -c 0,1; target < 1200 s: $(verdict "$w2" 1200)"
  row "four/generate/two_cores/cpu" "$(cpu two) s" ""
  row "four/generate/two_cores/peak_memory" "$(field two 4) KB" "target < 8 GB: $(verdict "$(field two 4)" 8388608)"
fi
row "four/files/bytes" "$bytes" "$(ls "$data"/*.dtw4 | wc -l) files; target < 1 GB: $(verdict "$bytes" 1000000000); one byte a place would be 3.31 GB"
wv=$(field verify 1)
row "four/verify/all_cores/wall" "$wv s" "$(awk -v a="$wv" -v b="$w" 'BEGIN {printf "%.1fx", a / b}') the generation's wall"
row "four/verify/all_cores/cpu" "$(cpu verify) s" "the generation's: $c s"
fi

echo "running the four-man probe benchmarks (load now: $(cut -d' ' -f1-3 /proc/loadavg))..." >&2
[ "$generate" != 0 ] || { echo; printf '%-42s %14s   %s\n' "four-man benchmark" "figure" "target / floor"; }
row "four/files/bytes_dtw_and_dtz" "$(cat "$data"/*.dtw4 "$data"/*.dtz4 | wc -c)" "the .dtw4 and .dtz4 files together; target < 1 GB: $(verdict "$(cat "$data"/*.dtw4 "$data"/*.dtz4 | wc -c)" 1000000000)"
TRIODEX_FOUR_DATA=$data "$build/bench/triodex_four_bench" --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true --benchmark_format=csv >"$work/four.csv" 2>/dev/null
# Each answer's figure beside its floor: the blocks it reads times the
# cost of one (four/block/read).
awk -F, 'NR > 1 && $1 ~ /_median"$/ {
  name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
  t = $3 + 0; u = $5; gsub(/"/, "", u); us = u == "ns" ? t / 1e3 : u == "ms" ? t * 1e3 : t
  c = $4 + 0; cus = u == "ns" ? c / 1e3 : u == "ms" ? c * 1e3 : c
  label = ""
  for (k = 6; k <= NF; ++k) if ($k ~ /blocks/) { label = $k; gsub(/"/, "", label) }
  blocks = label; sub(/ blocks read an answer.*/, "", blocks)
  wall[name] = us; cpu[name] = cus; read[name] = blocks + 0; order[++n] = name
} END {
  floor = cpu["four/block/read"]
  for (k = 1; k <= n; ++k) {
    name = order[k]; us = wall[name]
    if (name ~ /block\/read/) note = "the floor: one block read, its sums checked, decompressed"
    else if (name ~ /value/) note = "the value alone, no moves"
    else {
      target = name ~ /warm/ ? 20 : 300
      note = sprintf("target < %d us: %s (CPU %.1f us); %.1f blocks read an answer, their floor %.1f us", target,
                     us < target ? "met" : cpu[name] < target ? "met in CPU time, not wall" : "MISSED",
                     cpu[name], read[name], read[name] * floor)
    }
    printf "%-42s %11.2f us   %s\n", name, us, note
  }
}' "$work/four.csv"

one_core=()
command -v taskset >/dev/null && one_core=(taskset -c 0)
"$build/bench/triodex_bench_fens" --four 100000 >"$work/cold.txt"
"$build/bench/triodex_bench_fens" --four 1000 7 >"$work/warm1000.txt"
for ((i = 0; i < 100; i++)); do cat "$work/warm1000.txt"; done >"$work/warm.txt"
"$build/triodex-probe" --data "$data" <"$work/cold.txt" >"$work/answers.jsonl"
errors=$(grep -vc '"dtw"' "$work/answers.jsonl" || true)
start=${EPOCHREALTIME/./}
"${one_core[@]}" cat "$work/answers.jsonl" >/dev/null
end=${EPOCHREALTIME/./}
writing=$(( (end - start) / 1000 ))
for load in warm cold; do
  /usr/bin/time -f '%e %U %S %M' -o "$work/probe_$load.time" \
    "${one_core[@]}" "$build/triodex-probe" --data "$data" <"$work/$load.txt" >/dev/null
  w=$(field "probe_$load" 1)
  rate=$(awk -v t="$w" 'BEGIN {printf "%.0f", 100000 / t}')
  cpu_rate=$(awk '{printf "%.0f", 100000 / ($2 + $3)}' "$work/probe_$load.time")
  row "four/probe/100000_fens_json/$load/one_core" "$rate /s" "target >= 50000/s: $(verdict 49999 "$rate") ($cpu_rate/s of CPU time); $errors of the cold lines without a dtw; writing the same bytes alone: $writing ms"
done

if command -v wrk >/dev/null; then
  head -n 10000 "$work/cold.txt" | tr ' ' '_' >"$work/mix_cold.txt"
  tr ' ' '_' <"$work/warm1000.txt" >"$work/mix_warm.txt"
  echo "8/8/8/8/8/8/8/K6k_w_-_-_0_1" >"$work/mix_floor.txt"
  for load in cold warm floor; do
    cat >"$work/mix_$load.lua" <<LUA
local paths = {}
for line in io.lines("$work/mix_$load.txt") do paths[#paths + 1] = "/antichess?fen=" .. line end
local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i])
end
LUA
  done
  "$build/triodex-serve" --port 0 --data "$data" >"$work/serve.out" 2>/dev/null &
  server=$!
  port=""
  for ((i = 0; i < 200; i++)); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/serve.out")
    [ -n "$port" ] && break
    sleep 0.05
  done
  if [ -n "$port" ]; then
    # A first pass over the cold mix: every set asked, the cache filled.
    wrk -t2 -c8 -d"${seconds}s" -s "$work/mix_cold.lua" "http://127.0.0.1:$port" >/dev/null 2>&1
    for load in cold warm floor; do
      # The warm mix once before it is measured, its blocks in the cache.
      [ "$load" = warm ] && wrk -t2 -c8 -d2s -s "$work/mix_warm.lua" "http://127.0.0.1:$port" >/dev/null 2>&1
      wrk -t2 -c8 -d"${seconds}s" -s "$work/mix_$load.lua" "http://127.0.0.1:$port" >"$work/wrk_$load.out" 2>&1
      rps=$(awk '/^Requests\/sec:/ {printf "%.0f", $2}' "$work/wrk_$load.out")
      non2xx=$(grep "Non-2xx" "$work/wrk_$load.out" | xargs || true)
      case $load in
        cold) what="10,000 random positions of all sets; target >= 20000/s: $(verdict 19999 "$rps")" ;;
        warm) what="1,000 random positions of all sets, cached; target >= 20000/s: $(verdict 19999 "$rps")" ;;
        floor) what="the floor: one two-man position (the HTTP round trip, no look-up)" ;;
      esac
      row "four/serve/antichess_$load/8_connections" "$rps req/s" "$what${non2xx:+; $non2xx}"
    done
    peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$server/status")
    row "four/serve/peak_memory" "$peak KB" "default cache bound, every set asked; target < 512 MB: $(verdict "$peak" 524288)"
  else
    echo "triodex-serve did not start" >&2
  fi
else
  echo "wrk not installed: the server not measured" >&2
fi
echo "(load at the end: $(cut -d' ' -f1-3 /proc/loadavg))" >&2
