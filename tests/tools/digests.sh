#!/usr/bin/env bash
# The programs' outputs against digests taken before a change meant to keep
# them: every file of the generated database, triodex-probe's answers to a
# fixed sample of positions (pawns, faults and odd inputs among them) in each
# of its modes, and the log of a console session. A change that alters an
# output on purpose takes new digests, from the program it was made to
# (`digests.sh ... --print` prints them) and says why in its commit.
# Usage: digests.sh TRIODEX TRIODEX_PROBE DATA_DIRECTORY [--print]
set -u
triodex=$1
probe=$2
data=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for f in TRIODEXK.TXT TRIODEXN.TXT TRIODEXB.TXT TRIODEXR.TXT TRIODEXQ.TXT TRIODEXW.DTW \
         TRIODEXP.DTW TRIODEXZ.DTZ; do
  cp "$data/$f" "$work/$f" || exit 1
done
for mode in json text mainline pgn; do
  "$probe" --data "$data" --$mode <"$here/digests/sample.fen" >"$work/probe-$mode" 2>&1
  echo "exit $?" >>"$work/probe-$mode"
done
(cd "$work" && TRIODEX_DATA=$data "$triodex" console.log <"$here/digests/session.txt" >/dev/null)
echo "exit $?" >>"$work/console.log"

(cd "$work" && sha256sum TRIODEX* probe-* console.log) >"$work/actual"
if [ "${4:-}" = "--print" ]; then
  cat "$work/actual"
  exit 0
fi
if ! diff "$here/digests/expected.sha256" "$work/actual"; then
  echo "FAIL: outputs differ from the digests above (< expected, > actual)"
  exit 1
fi
echo "all $(wc -l <"$work/actual") digests equal"
