#!/usr/bin/env bash
# triodex-gen's command line: bad arguments and a directory it cannot use end
# with a message and a non-zero status, and leave an earlier database as it
# was; a second run writes the same bytes, the depth-to-win and pawn files
# included.
# Usage: cli.sh TRIODEX_GEN DATA_DIRECTORY (a complete database)
set -u
gen=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

refuses() {  # refuses MESSAGE_PART ARGS...: non-zero status and the message
  local part=$1; shift
  out=$("$gen" "$@" 2>&1); rc=$?
  [ "$rc" -ne 0 ] || fail "'$*' exited 0"
  grep -Fq -- "$part" <<<"$out" || fail "'$*' said [$out], wanted [$part]"
}
# --help and --version print and end with 0, and write nothing.
mkdir "$work/empty"
for arg in --help -h --version -V; do
  out=$(cd "$work/empty" && "$gen" "$arg" 2>&1); rc=$?
  [ "$rc" -eq 0 ] || fail "'$arg' exited $rc"
  case $arg in
    --help|-h) grep -q '^usage: triodex-gen \[DIRECTORY\]' <<<"$out" || fail "'$arg' said [$out]" ;;
    *) grep -qx 'triodex-gen [0-9][0-9.]*' <<<"$out" || fail "'$arg' said [$out]" ;;
  esac
done
[ -z "$(ls -A "$work/empty")" ] || fail "--help or --version wrote $(ls -A "$work/empty")"
# The help names every file written, where they go, the statuses and the
# environment.
help=$("$gen" --help)
for part in TRIODEXK.TXT TRIODEXW.DTW TRIODEXP.DTW "when none is named" "Exit status: 0" \
            "2 bad arguments" Environment; do
  grep -Fq -- "$part" <<<"$help" || fail "--help does not say '$part'"
done

refuses "unknown option '--bogus'" --bogus
refuses "unknown option '-x'" -x
refuses "--verify takes no value" --verify=yes "$work"
refuses "unexpected argument 'two'" "$work" two
refuses "unexpected argument 'two'" --verify "$work" two
touch "$work/plain-file"
refuses "is not a directory" "$work/plain-file"
refuses "is not a directory" "$work/plain-file/below"
refuses "database file TRIODEXK.TXT not found" --verify "$work"
refuses "database file TRIODEXK.TXT not found" "$work" --verify
[ ! -e "$work/TRIODEXK.TXT" ] || fail "'DIR --verify' wrote the database"

# A directory that does not exist is made with its parents. Under a umask
# that would keep everything private the database is still readable by all,
# the directories made open to all: it is there to be read by every user.
out=$(umask 077 && "$gen" "$work/made/with/parents" 2>&1) || fail "generation into new directories failed: [$(tail -3 <<<"$out")]"
grep -Fq "made the directory $work/made/with/parents" <<<"$out" || fail "the new directory was not told: [$(head -2 <<<"$out")]"
for d in "$work/made" "$work/made/with" "$work/made/with/parents"; do
  [ "$(stat -c %a "$d")" = 755 ] || fail "$d made with mode $(stat -c %a "$d"), not 755"
done
for f in "$data"/TRIODEX?.TXT "$data"/TRIODEX?.DTW; do
  made="$work/made/with/parents/$(basename "$f")"
  [ "$(stat -c %a "$made" 2>/dev/null)" = 644 ] || fail "$made has mode $(stat -c %a "$made" 2>&1), not 644"
  cmp -s "$f" "$made" || fail "$made differs from the database"
done

# An earlier database, one file damaged; the verifier names the section and
# the position, and a failed generation leaves every file as it was.
mkdir "$work/db"
cp "$data"/TRIODEX?.TXT "$data"/TRIODEX?.DTW "$work/db/"
before=$(cd "$work/db" && cat TRIODEX?.TXT TRIODEX?.DTW | md5sum)
refuses "unexpected argument" "$work/db" extra
after=$(cd "$work/db" && cat TRIODEX?.TXT TRIODEX?.DTW | md5sum)
[ "$before" = "$after" ] || fail "a refused run changed the database"
[ -z "$(ls -A "$work/db" | grep -v '^TRIODEX.\.TXT$' | grep -v '^TRIODEX[WP]\.DTW$')" ] ||
  fail "a refused run left files behind"

# A second generation gives the same bytes; no temporary file stays behind,
# and those that interrupted runs of earlier versions left are removed.
printf 'half a file' >"$work/db/.TRIODEXB.TXT.k3Xq9Z"
out=$("$gen" "$work/db") || fail "generation into a copy failed"
grep -q "removed 1 temporary file (11 bytes) left in $work/db by interrupted runs" <<<"$out" ||
  fail "the leftover's removal was not told: [$(head -3 <<<"$out")]"
for f in "$data"/TRIODEX?.TXT "$data"/TRIODEX?.DTW "$data"/TRIODEX?.DTZ; do
  cmp -s "$f" "$work/db/$(basename "$f")" || fail "$(basename "$f") differs between runs"
done
[ "$(ls -A "$work/db" | wc -l)" -eq 8 ] || fail "files besides the eight: $(ls -A "$work/db")"

# The depth-to-win file: missing, it is named; one byte of the K v B+B section
# changed, the verifier names the file and the section.
mkdir "$work/nodtw"
cp "$data"/TRIODEX?.TXT "$data"/TRIODEXP.DTW "$data"/TRIODEXZ.DTZ "$work/nodtw/"
refuses "database file TRIODEXW.DTW not found" --verify "$work/nodtw"
cp "$data"/TRIODEXW.DTW "$work/nodtw/"
python3 - "$work/nodtw/TRIODEXW.DTW" <<'PY' || fail "could not damage the DTW file"
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
k = 5  # KvB+B: the king's file, section 6
offset, length, _ = struct.unpack_from('<IIQ', data, 32 + 16 * k)
data[offset + length // 2] ^= 0x01
open(path, 'wb').write(data)
PY
refuses "BAD $work/nodtw/TRIODEXW.DTW: section KvB+B: check sum wrong" --verify "$work/nodtw"

# The pawn file likewise: one byte of the K v P+P table changed.
mkdir "$work/nopawns"
cp "$data"/TRIODEX?.TXT "$data"/TRIODEXW.DTW "$data"/TRIODEXZ.DTZ "$work/nopawns/"
refuses "database file TRIODEXP.DTW not found" --verify "$work/nopawns"
cp "$data"/TRIODEXP.DTW "$work/nopawns/"
python3 - "$work/nopawns/TRIODEXP.DTW" <<'PY' || fail "could not damage the pawn file"
import struct, sys
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
count, = struct.unpack_from('<I', data, 12)
for k in range(count):
    men = data[32 + 20 * k:32 + 20 * k + 3]
    if bytes(men) == bytes([0, 5, 5]):  # K v P+P
        offset, length, _ = struct.unpack_from('<IIQ', data, 32 + 20 * k + 4)
        data[offset + length // 2] ^= 0x01
open(path, 'wb').write(data)
PY
refuses "BAD $work/nopawns/TRIODEXP.DTW: set KvP+P: check sum wrong" --verify "$work/nopawns"

# The distance-to-zeroing file: missing, it is named; one value of the N v P+N
# table changed and every check sum made right again, the proof from the
# moves finds it and names the position.
mkdir "$work/nodtz"
cp "$data"/TRIODEX?.TXT "$data"/TRIODEX?.DTW "$work/nodtz/"
refuses "database file TRIODEXZ.DTZ not found" --verify "$work/nodtz"
cp "$data"/TRIODEXZ.DTZ "$work/nodtz/"
python3 - "$work/nodtz/TRIODEXZ.DTZ" <<'PY' || fail "could not change the DTZ file"
import struct, sys
def fnv(b):
    h = 14695981039346656037
    for x in b:
        h = ((h ^ x) * 1099511628211) % 2**64
    return h
path = sys.argv[1]
data = bytearray(open(path, 'rb').read())
count, = struct.unpack_from('<I', data, 12)
for k in range(count):
    entry = 32 + 20 * k
    if bytes(data[entry:entry + 3]) == bytes([1, 5, 1]):  # N v P+N
        offset, length, _ = struct.unpack_from('<IIQ', data, entry + 4)
        # Na8 v Pf6/Na5, White to move: a8 is White's square 28 on files a-d,
        # f6 Black man 1's 45 - 8, a5 Black man 2's 32.
        place = (28 * 48 + 37) * 64 + 32
        data[offset + place] = (data[offset + place] + 2) % 256
        struct.pack_into('<Q', data, entry + 12, fnv(data[offset:offset + length]))
struct.pack_into('<Q', data, 24, fnv(data[32:32 + 20 * count]))
open(path, 'wb').write(data)
PY
grep -q "TRIODEXZ.DTZ consistent" <<<"$("$gen" --verify "$data")" || fail "the DTZ file is not verified"
refuses "Na8 v Pf6/Na5, White to move holds" --verify "$work/nodtz"

# The first datum of the K+K section of the king file, changed from its value
# to another: the verifier must reject it.
python3 - "$work/db/TRIODEXK.TXT" <<'PY' || fail "could not damage the file"
import sys, re
path = sys.argv[1]
text = open(path, 'rb').read().decode('latin-1')
start = text.index(']', text.index('[KvK+K]')) + 1
# The first value character of the data, replaced by another value.
for i in range(start, len(text)):
    c = text[i]
    if c.isalpha() or c in '\\|~':
        new = '~' if c != '~' else 'b'
        # The check sum must still hold, or the reader refuses before the check.
        end = text.index('{', i); close = text.index('}', end)
        total = int(text[end + 1:close]) + ord(new) - ord(c)
        text = text[:i] + new + text[i + 1:end + 1] + str(total) + text[close:]
        break
open(path, 'wb').write(text.encode('latin-1'))
PY
out=$("$gen" --verify "$work/db" 2>&1); rc=$?
[ "$rc" -ne 0 ] || fail "the verifier accepted a damaged file"
grep -q 'BAD section KvK+K, K.. v K../K.., White to move: stored' <<<"$out" ||
  fail "the verifier did not name the bad position: [$(tail -2 <<<"$out")]"

[ "$failures" -eq 0 ] && echo "cli ok"
exit $((failures != 0))
