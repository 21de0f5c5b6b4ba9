#!/usr/bin/env bash
# The tools' whole-process benchmarks, run by scripts/bench.sh with its
# Release build and database (or by hand: scripts/bench_tools.sh BUILD DATA):
# triodex-probe over 100,000 random FENs on one core and answering one FEN
# (pawnless, and with a pawn), triodex-serve under wrk on loopback; each
# beside the cost of only writing or serving the same bytes. It reports; it
# never fails on a missed target.
#   BENCH_RUNS      runs of each short process (default 11)
#   BENCH_SECONDS   seconds of each wrk run (default 5)
set -euo pipefail
build=$(cd "$1" && pwd)
data=$(cd "$2" && pwd)
runs=${BENCH_RUNS:-11}
seconds=${BENCH_SECONDS:-5}

work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

now_us() { echo "${EPOCHREALTIME/./}"; }
median() { sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
# wall_us RUNS COMMAND...: the median wall time of the runs in microseconds.
wall_us() {
  local n=$1 i start end
  shift
  for ((i = 0; i < n; i++)); do
    start=$(now_us)
    "$@" >/dev/null 2>&1 </dev/null
    end=$(now_us)
    echo $((end - start))
  done | median
}
row() { printf '%-42s %14s   %s\n' "$1" "$2" "$3"; }
verdict() { if awk -v a="$1" -v b="$2" 'BEGIN {exit !(a + 0 < b + 0)}'; then echo met; else echo MISSED; fi; }

one_core=()
command -v taskset >/dev/null && one_core=(taskset -c 0)
probe=$build/triodex-probe
fen='8/3r4/8/3k4/8/8/3B4/8 b - - 0 1'
pawn_fen='8/P7/8/8/8/8/8/7k w - - 0 1'

echo "timing triodex-probe..." >&2
"$build/bench/triodex_bench_fens" 100000 >"$work/fens.txt"
"$probe" --data "$data" <"$work/fens.txt" >"$work/answers.jsonl"
answer_mb=$(awk -v b="$(wc -c <"$work/answers.jsonl")" 'BEGIN {printf "%.0f", b / 1e6}')
batch() { "${one_core[@]}" "$probe" --data "$data" <"$work/fens.txt" >/dev/null; }
write_only() { "${one_core[@]}" cat "$work/answers.jsonl" >/dev/null; }
batch_us=$(wall_us 3 batch)
write_us=$(wall_us 3 write_only)
one_us=$(wall_us "$runs" "$probe" --data "$data" "$fen")
one_pawn_us=$(wall_us "$runs" "$probe" --data "$data" "$pawn_fen")
true_us=$(wall_us "$runs" true)
rate=$(awk -v t="$batch_us" 'BEGIN {printf "%.0f", 100000 / (t / 1e6)}')

printf '%-42s %14s   %s\n' "tools benchmark" "median" "ratio / target"
note="$rate positions/s, target >= 100000/s: $(verdict 99999 "$rate")"
[ ${#one_core[@]} -eq 0 ] && note="$note (taskset missing: all cores)"
row "probe/100000_fens_json/one_core" "$(awk -v t="$batch_us" 'BEGIN {printf "%.3f s", t / 1e6}')" "$note"
row "probe/100000_fens/only_writing_the_bytes" \
  "$(awk -v t="$write_us" 'BEGIN {printf "%.3f s", t / 1e6}')" "cat of the same ${answer_mb} MB"
row "probe/one_fen_process" "$(awk -v t="$one_us" 'BEGIN {printf "%.2f ms", t / 1e3}')" \
  "target < 3 ms: $(verdict "$one_us" 3000)"
row "probe/one_pawn_fen_process" "$(awk -v t="$one_pawn_us" 'BEGIN {printf "%.2f ms", t / 1e3}')" \
  "a promotion, the pawn table read: target < 3 ms: $(verdict "$one_pawn_us" 3000)"
row "probe/start_and_exit(true)" "$(awk -v t="$true_us" 'BEGIN {printf "%.2f ms", t / 1e3}')" \
  "the floor of any process"

if ! command -v wrk >/dev/null; then
  echo "wrk not installed: server not measured" >&2
  exit 0
fi
echo "timing triodex-serve under wrk (${seconds} s a run)..." >&2
# A mix of 10,000 positions; a static file of their answers' mean size as the
# floor that the same library serves.
head -n 10000 "$work/fens.txt" | tr ' ' '_' >"$work/mix.txt"
mkdir -p "$work/static"
mean=$(head -n 10000 "$work/answers.jsonl" | awk '{b += length($0)} END {printf "%d", b / NR}')
head -c "$mean" /dev/zero | tr '\0' 'x' >"$work/static/answer.txt"
cat >"$work/mix.lua" <<EOF
local paths = {}
for line in io.lines("$work/mix.txt") do paths[#paths + 1] = "/antichess?fen=" .. line end
local i = 0
request = function()
  i = i % #paths + 1
  return wrk.format("GET", paths[i])
end
EOF
"$build/triodex-serve" --port 0 --data "$data" --web "$work/static" >"$work/serve.out" \
  2>/dev/null &
server=$!
port=""
for ((i = 0; i < 200; i++)); do
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/serve.out")
  [ -n "$port" ] && break
  sleep 0.05
done
if [ -z "$port" ]; then
  echo "triodex-serve did not start" >&2
  exit 1
fi
url=http://127.0.0.1:$port

# in microseconds, from wrk's "2.50ms", "812.00us", "1.01s"
to_us() { awk -v v="$1" 'BEGIN {
  n = v + 0; u = v; sub(/^[0-9.]+/, "", u)
  printf "%.0f", u == "us" ? n : u == "ms" ? n * 1e3 : u == "s" ? n * 1e6 : n }'; }
# wrk_run CONNECTIONS URL [SCRIPT]: sets rps, p50 and p99 (us) and non2xx.
wrk_run() {
  local connections=$1 target_url=$2 script=${3:-}
  local threads=2
  [ "$connections" -ge 64 ] && threads=4
  local args=(-t"$threads" -c"$connections" -d"${seconds}s" --latency)
  [ -n "$script" ] && args+=(-s "$script")
  wrk "${args[@]}" "$target_url" >"$work/wrk.out" 2>&1
  rps=$(awk '/^Requests\/sec:/ {printf "%.0f", $2}' "$work/wrk.out")
  p50=$(to_us "$(awk '$1 == "50%" {print $2}' "$work/wrk.out")")
  p99=$(to_us "$(awk '$1 == "99%" {print $2}' "$work/wrk.out")")
  non2xx=$(grep "Non-2xx" "$work/wrk.out" | xargs || true)
}
latency_note() {
  awk -v p50="$p50" -v p99="$p99" 'BEGIN {printf "median %.2f ms, p99 %.2f ms", p50 / 1e3, p99 / 1e3}'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
# A first pass loads the sections the mix needs.
wrk -t2 -c8 -d1s -s "$work/mix.lua" "$url" >/dev/null 2>&1
# The API beside a static file of the same size from the same server, at 8
# and 64 connections: at least 0.8 of its rate, and at 64 a p99 within
# twice its p99.
for connections in 8 64; do
  wrk_run "$connections" "$url/answer.txt"
  static_rps=$rps static_p99=$p99
  static_note="$(latency_note)${non2xx:+; $non2xx}"
  wrk_run "$connections" "$url" "$work/mix.lua"
  r=$(ratio "$rps" "$static_rps")
  note="$(latency_note); ${r}x the static file (target >= 0.8: $(verdict 0.7999 "$r"))"
  if [ "$connections" = 8 ]; then
    note="$note; target >= 20000/s: $(verdict 19999 "$rps"), p99 < 5 ms: $(verdict "$p99" 5000)"
  else
    note="$note; p99 within 2x the static file's: $(verdict "$p99" "$((2 * static_p99 + 1))")"
  fi
  row "serve/antichess_random/${connections}_connections" "$rps req/s" "$note${non2xx:+; $non2xx}"
  row "serve/static_file_same_size/${connections}_connections" "$static_rps req/s" "$static_note"
done
# nginx serving the same file: the HTTP floor of this machine.
nginx_bin=$(command -v nginx || true)
[ -z "$nginx_bin" ] && [ -x /usr/sbin/nginx ] && nginx_bin=/usr/sbin/nginx
if [ -n "$nginx_bin" ] && [ -n "$work" ]; then
  nginx_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  # Its workers may run as another user: the file is readable by all.
  chmod a+rx "$work" "$work/static"
  chmod a+r "$work/static/answer.txt"
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<NGINX_CONF
daemon off;
worker_processes auto;
error_log $work/nginx/error.log warn;
pid $work/nginx/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/static;
  }
}
NGINX_CONF
  "$nginx_bin" -e "$work/nginx/error.log" -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  nginx_pid=$!
  for ((i = 0; i < 100; i++)); do
    curl -s -o /dev/null "http://127.0.0.1:$nginx_port/answer.txt" && break
    sleep 0.05
  done
  for connections in 8 64; do
    wrk_run "$connections" "http://127.0.0.1:$nginx_port/answer.txt"
    row "nginx/static_file_same_size/${connections}_connections" "$rps req/s" \
      "$(latency_note); the same file from nginx on all cores: this machine's floor"
  done
  kill "$nginx_pid" 2>/dev/null || true
  wait "$nginx_pid" 2>/dev/null || true
else
  echo "nginx not installed: no floor measured" >&2
fi
# Every section loaded: the mix's 10,000 positions and then some, in batches
# of 500; then the peak of resident memory; then a batch of the most lines,
# 10,000, whose answer of some 27 MB is held while it is sent.
if command -v curl >/dev/null; then
  split -l 500 "$work/fens.txt" "$work/batch."
  for f in "$work"/batch.a[a-z]; do
    curl -s --data-binary @"$f" -H 'Content-Type: text/plain' "$url/antichess" >/dev/null
  done
  peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$server/status")
  row "serve/peak_memory_KB" "$peak KB" "target < 65536 KB: $(verdict "$peak" 65536)"
  head -n 10000 "$work/fens.txt" >"$work/batch.10000"
  curl -s --data-binary @"$work/batch.10000" -H 'Content-Type: text/plain' "$url/antichess" \
    >/dev/null
  peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$server/status")
  row "serve/peak_memory_with_10000_line_batch_KB" "$peak KB" \
    "target < 65536 KB: $(verdict "$peak" 65536)"
else
  echo "curl not installed: peak memory not measured" >&2
fi
# Normal requests, each on a new connection, while 10,000 connections are
# held open (idle, a head begun, a body begun, kept alive).
if [ -x "$build/bench/triodex_bench_hold" ]; then
  read -r h50 h99 hmax answered asked < <("$build/bench/triodex_bench_hold" "$port" 10000 2000)
  row "serve/beside_10000_open_connections" "$h99 ms p99" \
    "median $h50 ms, max $hmax ms, $answered of $asked answered; p99 < 50 ms: $(verdict "$h99" 50)"
  peak=$(awk '/^VmHWM:/ {print $2}' "/proc/$server/status")
  row "serve/peak_memory_with_10000_connections_KB" "$peak KB" \
    "target < 131072 KB: $(verdict "$peak" 131072)"
fi
