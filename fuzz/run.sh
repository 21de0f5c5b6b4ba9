#!/usr/bin/env bash
# Runs each fuzz target for a bounded time from its seeds.
# Usage: fuzz/run.sh FUZZ_BUILD_DIR FIXTURE_MAKER SECONDS
set -euo pipefail
build=$1 maker=$2 seconds=$3
here=$(cd "$(dirname "$0")" && pwd)
artifacts="$build/artifacts"
mkdir -p "$artifacts"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Seeds for the section reader: a whole good file, with the two leading
# bytes that choose the rook, and the sections of two knights and then
# the rook and the king.
"$maker" "$work"
mkdir -p "$work/section"
printf '\003\134' | cat - "$work/TRIODEXR.TXT" >"$work/section/whole_file"
printf '\003\000[RvK+K]~{126}' >"$work/section/tiny"
printf '\000\000' >"$work/section/empty"

mkdir -p "$work/console" "$work/notation" "$work/http"
cp "$here"/corpus/console/* "$work/console/"
cp "$here"/corpus/notation/* "$work/notation/"
cp "$here"/corpus/http/* "$work/http/"

run() {
  local target=$1 corpus=$2; shift 2
  local log="$artifacts/$target.log"
  rm -f "$artifacts/$target-"*
  echo "== $target, $seconds s"
  (cd "$work" && "$build/$target" -max_total_time="$seconds" -print_final_stats=1 \
     -artifact_prefix="$artifacts/$target-" "$@" "$corpus") >"$log" 2>&1 || true
  grep -E '^#[0-9]+.*DONE|^stat::(number_of_executed_units|peak_rss_mb)' "$log" || true
  if ls "$artifacts/$target-"* >/dev/null 2>&1 || grep -q '==ERROR\|runtime error' "$log"; then
    echo "$target failed (inputs and log kept in $artifacts):"
    tail -n 60 "$log"
    return 1
  fi
}
status=0
run fuzz_section "$work/section" -max_len=100000 || status=1
run fuzz_console "$work/console" -max_len=512 -timeout=20 || status=1
run fuzz_notation "$work/notation" -max_len=2048 -timeout=20 || status=1
run fuzz_http "$work/http" -max_len=4096 -timeout=20 || status=1
# Four-man files of the current layout and of version 2 (small ones, made
# with encode_four_file), a depth-to-win file and a DTZ file.
mkdir -p "$work/four"
cp "$here"/corpus/four/* "$work/four/"
run fuzz_four_file "$work/four" -max_len=70000 -timeout=20 || status=1
mkdir -p "$work/four_stats"
cp "$here"/corpus/four_stats/* "$work/four_stats/"
run fuzz_four_stats "$work/four_stats" -max_len=70000 -timeout=20 || status=1
exit $status
