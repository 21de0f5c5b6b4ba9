#!/usr/bin/env bash
# cmake --install into a temporary prefix, then what a user of it does: a C
# program built against the installed header and library with pkg-config
# checks published figures, and the installed triodex-serve, given only a
# database, serves the page and its board library.
#   install.sh SOURCE_DIR BUILD_DIR DATA_DIR [EXTRA_CFLAGS...]
set -euo pipefail
source=$1 build=$2 data=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
for f in bin/triodex bin/triodex-gen bin/triodex-probe bin/triodex-serve include/triodex.h \
         share/triodex/web/index.html share/triodex/web/app.js; do
  [ -e "$prefix/$f" ] || fail "$f not installed"
done
if command -v help2man >/dev/null; then
  for f in triodex triodex-gen triodex-probe triodex-serve; do
    [ -e "$prefix/share/man/man1/$f.1.gz" ] || fail "the man page of $f not installed"
  done
fi
# The board library is installed where the source tree has it (npm ci in web/).
library=$source/web/node_modules/chessground/dist/chessground.min.js
if [ ! -e "$library" ]; then
  echo "web/node_modules/chessground missing: the board library is not checked" >&2
fi
pc=$(find "$prefix" -name triodex.pc)
[ -n "$pc" ] || fail "triodex.pc not installed"
grep -qx "prefix=$prefix" "$pc" || fail "triodex.pc does not name the prefix installed to: $(head -1 "$pc")"
lib=$(dirname "$(dirname "$pc")")
[ -e "$lib/libtriodex.so" ] || fail "libtriodex.so not beside the pkg-config file"
# Only the C functions are exported.
if nm -D --defined-only "$lib/libtriodex.so" | awk '$2 == "T" && $3 !~ /^triodex_/' | grep -q .; then
  fail "libtriodex.so exports more than triodex_*: $(nm -D --defined-only "$lib/libtriodex.so" | awk '$2 == "T" && $3 !~ /^triodex_/' | head -3)"
fi

# shellcheck disable=SC2046
cc -std=c99 -Wall -Wextra -Werror "$@" "$here/figures.c" -o "$work/figures" \
  $(PKG_CONFIG_PATH="$lib/pkgconfig" pkg-config --cflags --libs triodex) || fail "the C program did not build"
LD_LIBRARY_PATH=$lib "$work/figures" "$data" "8/8/K7/8/8/6b1/8/3b4 w - - 0 1" \
  "8/8/8/8/8/3k4/8/1R6 b - - 0 1" "8/3r4/8/3k4/8/8/3B4/7N w" >"$work/figures.out" ||
  fail "the C program failed: $(cat "$work/figures.out")"
cat >"$work/figures.want" <<'WANT'
version 1.0
8/8/K7/8/8/6b1/8/3b4 w - - 0 1: category -1 dtw -47 best Kb6
8/8/8/8/8/3k4/8/1R6 b - - 0 1: category -1 dtw -35 best Kd4
8/3r4/8/3k4/8/8/3B4/7N w: position outside the database: 4 men on the board: our endings have at most 3
men: dtw -35
WANT
diff "$work/figures.want" "$work/figures.out" || fail "the C program's figures"

# The installed server from somewhere else, with a database and nothing more.
cd "$work"
"$prefix/bin/triodex-serve" --port 0 --data "$data" >"$work/serve.out" 2>"$work/serve.err" &
server=$!
port=""
# Up to half a minute: a loaded machine may take that long to start it.
for _ in $(seq 1 600); do
  port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/serve.out")
  [ -n "$port" ] && break
  kill -0 "$server" 2>/dev/null || fail "triodex-serve stopped: $(cat "$work/serve.err")"
  sleep 0.05
done
[ -n "$port" ] || fail "triodex-serve did not start"
get() { curl -sS --max-time 10 -o "$work/body" -w '%{http_code}' "http://127.0.0.1:$port$1"; }
[ "$(get /)" = 200 ] || fail "/ not served"
grep -q 'chessground' "$work/body" || fail "/ is not the board page"
cmp -s "$work/body" "$prefix/share/triodex/web/index.html" || fail "/ is not the installed page"
if [ -e "$library" ]; then
  [ "$(get /vendor/chessground/dist/chessground.min.js)" = 200 ] || fail "the board library not served"
  cmp -s "$work/body" "$library" || fail "the board library served is not the one of web/"
  [ "$(get /vendor/chessground/assets/chessground.base.css)" = 200 ] || fail "the board's style not served"
fi
[ "$(get '/antichess?fen=8/8/8/8/8/3k4/8/1R6_b')" = 200 ] || fail "the API"
grep -q '"dtw":-35' "$work/body" || fail "the API's answer: $(head -c 200 "$work/body")"
echo "installed: programs, libtriodex, its header and pkg-config file; the C program's figures and the served page as expected"
