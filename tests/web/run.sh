#!/usr/bin/env bash
# Runs the board page's browser tests: triodex-serve over a generated
# database, driven through Debian's chromium by playwright-core.
#   run.sh TRIODEX_SERVE DATA_DIR ARTIFACT_DIR [NODE_TEST_OPTIONS...]
# (TRIODEX_WEB_TEST names the test file, board.test.mjs unless told)
# (for one test: --test-name-pattern=statistics)
# Exits 77 (skipped) with the reason when node, the npm packages or the
# browser are missing; CHROMIUM names the browser when it is not on PATH.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
serve=$1 data=$2 artifacts=$3
shift 3

skip() { echo "SKIPPED: $*" >&2; exit 77; }
command -v node >/dev/null || skip "node is not installed (apt-get install nodejs npm)"
[ -d "$here/node_modules/playwright-core" ] || skip "tests/web/node_modules missing: run 'npm ci --prefix tests/web'"
[ -d "$root/web/node_modules/chessground" ] || skip "web/node_modules missing: run 'npm ci --prefix web'"
if [ -n "${CHROMIUM:-}" ]; then
  [ -x "$CHROMIUM" ] || skip "CHROMIUM=$CHROMIUM is not an executable"
  browser=$CHROMIUM
else
  browser=$(command -v chromium || command -v chromium-browser || true)
  [ -n "$browser" ] || skip "chromium is not installed (apt-get install chromium), nor named by CHROMIUM"
fi

mkdir -p "$artifacts"
export TRIODEX_SERVE=$serve TRIODEX_DATA=$data TRIODEX_WEB=$root/web TRIODEX_ARTIFACTS=$artifacts CHROMIUM=$browser
exec node --test --test-concurrency=1 "$@" "$here/${TRIODEX_WEB_TEST:-board.test.mjs}"
