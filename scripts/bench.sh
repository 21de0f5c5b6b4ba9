#!/usr/bin/env bash
# Builds in Release with the benchmarks into build-bench, generates a database
# into a temporary directory, runs the benchmark binary with repetitions and
# the whole-process timings, and prints one table of medians with the ratio or
# target beside each; the depth to win's own rows show what that extra table
# costs inside the generator's and the verifier's runs, the pawn rows what the
# sets with pawns cost. It reports; it never fails on a missed target.
#   BENCH_REPETITIONS  repetitions of each benchmark (default 5)
#   BENCH_RUNS         runs of each whole process (default 11)
#   BENCH_FOUR         1: the four-man benchmarks too (scripts/bench_four.sh:
#                      every four-man set made twice, minutes)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
triodex_setup bench
build=$root/build-bench
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
[ "$jobs" -gt 8 ] && jobs=8
repetitions=${BENCH_REPETITIONS:-5}
runs=${BENCH_RUNS:-11}

echo "building in $build (Release)..." >&2
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTRIODEX_BENCH=ON \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/data
mkdir -p "$data" "$work/run"
"$build/triodex-gen" "$data" >/dev/null

echo "running the benchmarks ($repetitions repetitions)..." >&2
TRIODEX_DATA=$data "$build/bench/triodex_bench" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv \
  >"$work/bench.csv" 2>"$work/bench.err" || {
  cat "$work/bench.err" >&2
  exit 1
}

# Whole processes: wall time of each run in ms from the shell's own clock, the
# median of the runs; peak resident memory from GNU time where it exists.
now_us() { echo "${EPOCHREALTIME/./}"; }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# time_process NAME TARGET_MS COMMAND...: appends "NAME median_ms target_ms" to processes.
time_process() {
  local name=$1 target=$2
  shift 2
  local i start end
  for ((i = 0; i < runs; i++)); do
    start=$(now_us)
    "$@" >/dev/null 2>&1
    end=$(now_us)
    echo $((end - start))
  done | median | awk -v n="$name" -v t="$target" '{printf "%s %.2f %s\n", n, $1 / 1000, t}' \
    >>"$work/processes"
}
# cpu_process NAME TARGET_MS COMMAND...: the median user + system CPU time of
# the runs in ms, from GNU time; "n/a" without it.
cpu_process() {
  local name=$1 target=$2
  shift 2
  if [ ! -x /usr/bin/time ]; then
    echo "$name n/a $target" >>"$work/processes"
    return
  fi
  local i
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" >/dev/null 2>&1
    awk '{print ($1 + $2) * 1000}' "$work/cpu"
  done | median | awk -v n="$name" -v t="$target" '{printf "%s %.0f %s\n", n, $1, t}' \
    >>"$work/processes"
}
one_position() { printf 'Bd2 Kd5 Rd7 B\n' | (cd "$work/run" && TRIODEX_DATA=$data "$build/triodex"); }
verify() { "$build/triodex-gen" --verify "$data"; }
generate() { "$build/triodex-gen" "$work/gen"; }
mkdir -p "$work/gen"
one_core=()
command -v taskset >/dev/null && one_core=(taskset -c 0)

echo "timing whole processes ($runs runs each)..." >&2
: >"$work/processes"
time_process "process/start_and_exit(true)" - true
time_process "process/triodex_one_position" 20 one_position
# The whole run, the sets with pawns included: under 2 s.
time_process "process/triodex-gen/all_cores" 2000 generate
time_process "process/triodex-gen/one_core" - "${one_core[@]}" "$build/triodex-gen" "$work/gen"
time_process "process/verify/all_cores" 1000 verify
time_process "process/verify/one_core" - "${one_core[@]}" "$build/triodex-gen" --verify "$data"
cpu_process "process/triodex-gen/cpu_all_cores" - "$build/triodex-gen" "$work/gen"
cpu_process "process/verify/cpu_all_cores" 1000 "$build/triodex-gen" --verify "$data"

peak="n/a"
if [ -x /usr/bin/time ]; then
  peak=$(cd "$work/run" && printf 'Bd2 Kd5 Rd7 B\n' |
    TRIODEX_DATA=$data /usr/bin/time -f '%M' "$build/triodex" 2>&1 >/dev/null | tail -1)
fi
echo "process/triodex_peak_memory_KB $peak 8192" >>"$work/processes"

# The board page in headless chromium against triodex-serve on loopback.
browser=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || true)}
if command -v node >/dev/null && [ -n "$browser" ] && [ -d "$root/web/node_modules/chessground" ] &&
  [ -d "$root/tests/web/node_modules/playwright-core" ] && [ -x "$build/triodex-serve" ]; then
  echo "timing the board page in chromium ($runs runs)..." >&2
  CHROMIUM=$browser node "$root/bench/web/page.mjs" "$build/triodex-serve" "$data" "$runs" \
    >>"$work/processes" || echo "the board page benchmark failed" >&2
  echo "timing the index of endings and the training page in chromium ($runs runs)..." >&2
  CHROMIUM=$browser node "$root/bench/web/study.mjs" "$build/triodex-serve" "$data" "$runs" \
    >>"$work/processes" || echo "the index and training benchmark failed" >&2
else
  echo "board page not timed: node, chromium, triodex-serve or the npm packages (npm ci in web and tests/web) missing" >&2
fi

awk -F, -v procs="$work/processes" -v one_core="${#one_core[@]}" -v reps="$repetitions" '
function unq(s) { gsub(/"/, "", s); return s }
# A time in its own unit, shown in the largest unit that keeps it at 1 or more.
function show(v, u,   ns) {
  ns = u == "us" ? v * 1e3 : u == "ms" ? v * 1e6 : u == "s" ? v * 1e9 : v
  if (ns >= 1e6) return sprintf("%.3f ms", ns / 1e6)
  if (ns >= 1e3) return sprintf("%.2f us", ns / 1e3)
  return sprintf("%.2f ns", ns)
}
function ms(v, u) { return u == "ns" ? v / 1e6 : u == "us" ? v / 1e3 : u == "s" ? v * 1e3 : v }
# With one repetition there are no aggregates: the single run is the median.
NR > 1 && ($1 ~ /_median"$/ || reps == 1) {
  name = unq($1); sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
  sub(/\/[0-9]+$/, "", name)
  order[++n] = name; t[name] = $3 + 0; u[name] = unq($5); label[name] = unq($8)
}
END {
  printf "%-42s %14s   %s\n", "benchmark", "median", "ratio / target"
  for (i = 1; i <= n; i++) {
    name = order[i]; note = ""
    if (name ~ /^load\//) {
      base = name; sub(/^load/, "read_and_sum", base)
      r = ms(t[name], u[name]) / ms(t[base], u[base])
      note = sprintf("%.1fx read_and_sum (target <= 3x: %s), target < 1 ms: %s", r,
                     r <= 3 ? "met" : "MISSED", ms(t[name], u[name]) < 1 ? "met" : "MISSED")
    } else if (name ~ /^analysis\//) {
      note = sprintf("target < 5 ms: %s", ms(t[name], u[name]) < 5 ? "met" : "MISSED")
      if (label[name] ~ /placeholder/) note = "(" label[name] ")"
    } else if (name ~ /^tools\/answer_json\//) {
      rate = 1e3 / ms(t[name], u[name])
      note = sprintf("%.0f positions/s, %s; target >= 100000/s: %s", rate, label[name],
                     rate >= 100000 ? "met" : "MISSED")
    } else if (name ~ /^tools\/annotate\/10000_games$/) {
      base = name "_reading_only"
      note = sprintf("%.1fx reading the same games only; target: seconds, not minutes: %s",
                     ms(t[name], u[name]) / ms(t[base], u[base]),
                     ms(t[name], u[name]) < 10000 ? "met" : "MISSED")
    } else if (name ~ /^probe\/answer\//) {
      note = sprintf("target < 10 us: %s", ms(t[name], u[name]) < 0.01 ? "met" : "MISSED")
    } else if (name ~ /^generator\/all_sections\/one_core/) {
      one = ms(t[name], u[name])
    } else if (name ~ /^generator\/all_sections\/all_cores/) {
      note = sprintf("%.1fx faster than one core", one / ms(t[name], u[name]))
    } else if (name ~ /^generator\/dtw\/all_sections/) {
      # The depth to win is one extra table: its share of the whole solve.
      v = ms(t[name], u[name])
      note = sprintf("%.0f%% of all_sections/one_core, target < 1000 ms CPU: %s", 100 * v / one,
                     v < 1000 ? "met" : "MISSED")
    } else if (name ~ /\/(pawns|dtz)\/.*one_core/) {
      pawn_one[name] = ms(t[name], u[name])
    } else if (name ~ /\/(pawns|dtz)\/.*all_cores/) {
      base = name; sub(/all_cores/, "one_core", base)
      if (base in pawn_one) note = sprintf("%.1fx faster than one core", pawn_one[base] / ms(t[name], u[name]))
    } else if (name ~ /^verifier\/dtw\//) {
      v = ms(t[name], u[name])
      note = sprintf("target < 1000 ms CPU: %s", v < 1000 ? "met" : "MISSED")
    }
    printf "%-42s %14s   %s\n", name, show(t[name], u[name]), note
  }
  while ((getline line < procs) > 0) {
    split(line, f, " ")
    if (f[1] ~ /memory/) {
      note = f[2] == "n/a" ? "" : sprintf("target < %d KB: %s", f[3], f[2] + 0 < f[3] ? "met" : "MISSED")
      printf "%-42s %14s   %s\n", f[1], f[2] " KB", note
      continue
    }
    note = f[3] == "-" ? "" : sprintf("target < %d ms: %s", f[3], f[2] + 0 < f[3] ? "met" : "MISSED")
    if (f[2] == "n/a") note = "(GNU time missing)"
    if (f[1] ~ /one_core/ && one_core == 0) note = "(taskset missing: all cores)"
    printf "%-42s %14s   %s\n", f[1], f[2] " ms", note
  }
}' "$work/bench.csv"

# The tools' whole processes: triodex-probe in batch and for one FEN,
# triodex-serve under wrk.
echo
"$root/scripts/bench_tools.sh" "$build" "$data"

if [ "${BENCH_FOUR:-0}" = 1 ]; then
  echo
  "$root/scripts/bench_four.sh"
fi
