#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks (scripts/setup.sh), builds
# triodex-serve and triodex-gen in Release into build-run, checks the database
# in build-run/data and generates it again when it does not pass the verifier
# (as scripts/run.sh does), installs the board page's library (npm ci in web/)
# when it is missing, and starts triodex-serve on it, on loopback port 9000
# unless told otherwise, with the page at /. Arguments go on to triodex-serve
# (for example --port 8080).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$root/scripts/setup.sh"
triodex_setup serve
triodex_build_with_database triodex-serve
if [ ! -d "$root/web/node_modules/chessground" ]; then
  echo "== installing the board page's library (npm ci in web/)"
  (cd "$root/web" && npm ci --no-audit --no-fund --loglevel=error) ||
    echo "npm ci failed in web/: the API works, the page at / has no board" >&2
fi
exec "$TRIODEX_BUILD/triodex-serve" --data "$TRIODEX_DATA_DIR" --web "$root/web" "$@"
