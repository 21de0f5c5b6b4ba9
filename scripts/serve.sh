#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks (scripts/setup.sh), builds
# triodex-serve and triodex-gen in Release into build-run, checks the database
# in build-run/data and generates it again when it does not pass the verifier
# (as scripts/run.sh does), makes the four-man files once (see below), installs the board page's library (npm ci in web/)
# when it is missing, and starts triodex-serve on it, on loopback port 9000
# unless told otherwise, with the page at /. Arguments go on to triodex-serve
# (for example --port 8080).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
triodex_setup serve
triodex_build_with_database triodex-serve
# The four-man files (each set's depth to win, then its DTZ): made once, the
# first time (some minutes), and from then on each checked against its check
# sums (seconds), a missing or damaged one solved again. TRIODEX_FOUR=0 skips them: four-man positions are then
# answered as positions without a table.
if [ "${TRIODEX_FOUR:-1}" != 0 ]; then
  echo "== the four-man files in $TRIODEX_DATA_DIR (TRIODEX_FOUR=0 skips them)"
  "$TRIODEX_BUILD/triodex-gen" --men 4 "$TRIODEX_DATA_DIR" >"$TRIODEX_BUILD/four.log" || {
    cat "$TRIODEX_BUILD/four.log" >&2
    exit 1
  }
  tail -1 "$TRIODEX_BUILD/four.log"
fi
if [ ! -d "$root/web/node_modules/chessground" ]; then
  echo "== installing the board page's library (npm ci in web/)"
  (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error) ||
    echo "npm ci failed in web/: the API works, the page at / has no board" >&2
fi
exec "$TRIODEX_BUILD/triodex-serve" --data "$TRIODEX_DATA_DIR" --web "$root/web" "$@"
