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
triodex_build_with_database triodex
TRIODEX_DATA=$TRIODEX_DATA_DIR exec "$TRIODEX_BUILD/triodex" "$@"
