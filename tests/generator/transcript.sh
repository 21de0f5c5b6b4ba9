#!/usr/bin/env bash
# One end-to-end session of triodex on a generated database, fed from a pipe:
# positions from the help screens, moves played by number and by ENTER alone,
# a retraction and the listing. Checks exact lines of the screen and the log,
# and that every won position's best move shows the position's own length
# (every lost position's best move, one less, negated).
# Usage: transcript.sh TRIODEX DATA_DIRECTORY
set -u
triodex=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

printf '%s\n' 'Bd2 Kd5 Rd7 B' '1' '' '-' 'L' 'Rh1 Nd5 Ne5' '7' 'X' |
  TRIODEX_DATA=$data "$triodex" session.log >screen.txt
status=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ "$status" -eq 0 ] || fail "triodex exited with $status"
expect() {  # expect FILE LINE: the exact line occurs in the file
  grep -Fxq -- "$2" "$1" || fail "$1 lacks the line [$2]"
}
for f in screen.txt session.log; do
  expect $f 'Bd2 v Kd5/Rd7, Black to move:  Black wins in 7 moves'
  expect $f '    1 Rd7-d8   7 *    16 Kd5-d4  -1   '
  expect $f '   11 Kd5-d6   7 * '
  expect $f 'Move chosen: 1'
  expect $f 'Bd2 v Kd5/Rd8, White to move:  White loses in 7 moves'
  expect $f '    8 Bd2-c1  -6 * '
  expect $f 'Move chosen: 8'
  expect $f 'Bc1 v Kd5/Rd8, Black to move:  Black wins in 6 moves'
  expect $f '        1  ......      Rd7-d8      '
  expect $f 'Rh1 v Nd5/Ne5, White to move:  White loses in 9 moves'
  expect $f '    1 Rh1-h8  -8 * '
  expect $f 'Move chosen: 7'
done
expect screen.txt '   Opening position Bd2 v Kd5/Rd7, Black to move'
expect screen.txt '   Values read:  62664'
expect screen.txt '   Values read:  31444'
# ENTER alone played move 8, then "-" took it back: the position after move 1
# is printed twice, and "Move chosen: 8" appears once.
[ "$(grep -c '^Bd2 v Kd5/Rd8, White to move:' screen.txt)" -eq 2 ] || fail "retraction did not reprint"
[ "$(grep -c '^Move chosen: 8$' session.log)" -eq 1 ] || fail "log: Move chosen: 8 not once"
# The log is a record of results: no prompts in it.
grep -q 'Give position' session.log && fail "a prompt reached the log"

# Every position line with a win or loss, against the optimal entries of the
# move list that follows it.
awk '
  / to move:  .* (wins|loses) in [0-9]+ move/ {
    n = $0; sub(/.* in /, "", n); sub(/ move.*/, "", n)
    want = ($0 ~ / wins in /) ? n : -(n - 1); checking = 1; seen = 0; next
  }
  checking && /^ *$/ && seen { checking = 0 }
  checking {
    line = $0
    while (match(line, /[0-9]+ [KNBRQ][a-h][1-8]-[a-h][1-8] +-?[0-9]+ [* ]/)) {
      entry = substr(line, RSTART, RLENGTH); line = substr(line, RSTART + RLENGTH)
      split(entry, f, / +/); seen++
      if (substr(entry, length(entry), 1) == "*" && f[3] + 0 != want) {
        print "FAIL: optimal move " entry " shows " f[3] ", expected " want; bad++
      }
      if (substr(entry, length(entry), 1) == "*") stars++
    }
  }
  END { if (stars < 5) { print "FAIL: too few optimal moves checked (" stars ")"; bad++ }
        exit bad > 0 }
' screen.txt || failures=$((failures + 1))

# The three queries of the help screens and the run table, on the real
# R v N+N section: 15,722 distinct positions for one type of Black man.
printf '%s\n' 'H' '' 'R ? Nd5 Ne5' 'Rh1 N ? N B' 'R ? N ? N' 'R ? N ? N B' 'S' 'X' |
  TRIODEX_DATA=$data "$triodex" queries.log >queries.txt
for f in queries.txt queries.log; do
  expect $f '              White to move                      Black to move'
done
expect queries.txt '   Instructions for use of TRIODEX (screen 2 of 2)'
expect queries.txt '   Analysis of R v Nd5/Ne5'
expect queries.log 'Analysis of R v Nd5/Ne5'
expect queries.log 'Analysis of R v N+N for various positions of bN, Black to move'
expect queries.log 'Other positions are trivial'
expect queries.txt '   Analysis written to log file'
expect queries.txt '   Analysis of R v N+N, White to move'
expect queries.txt '      Total                                           15722'
expect queries.log 'Analysis of R v N+N, White to move'
expect queries.log '   Total        15722'
expect queries.log 'Total   11248   360   281     0   197  3614     2    20 15722'
# Black to move: a plain loss counts as a loss "with a win for the opponent to
# move" only when the opponent's loss is plain too, not by immediate capture.
sed -n '/^   Analysis of R v N+N, Black to move$/,/^   Full analysis written/p' queries.txt >black.txt
expect black.txt '      Non-trivial losses, wins with opponent to move      1'
expect black.txt '      Non-trivial losses, draws with opponent to move     7'
expect black.txt '      Non-trivial draws, wins with opponent to move       5'
expect queries.txt '   Analyses performed: 2'
expect queries.log 'R v N+N  W  11248   360   281         197  3614     2    20     8    12     1     5     7'
expect queries.log 'R v N+N  B  10858     8   104         569  2505  1094   584    12     9     1     7     5'

if [ "$failures" -ne 0 ]; then
  echo "--- screen ---"; cat screen.txt
  echo "--- queries ---"; cat queries.txt
  exit 1
fi
echo "transcript ok"
