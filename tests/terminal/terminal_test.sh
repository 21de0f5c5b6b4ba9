#!/usr/bin/env bash
# Runs triodex in a real pseudo-terminal (a tmux pane), types at it and reads
# the screen back, as a person at a terminal would see it.
# Usage: terminal_test.sh TRIODEX FIXTURE_MAKER SCENARIO
# Exits 77 (skipped) when tmux is not installed.
set -uo pipefail

if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux not installed: skipped"
  exit 77
fi
program=$1 maker=$2 scenario=$3

work=$(mktemp -d)
socket="$work/tmux.socket"
tm() { tmux -S "$socket" -f /dev/null "$@"; }
cleanup() { tm kill-server >/dev/null 2>&1; rm -rf "$work"; }
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

"$maker" "$work" || { echo "could not write the fixture database"; exit 1; }

# The pane's shell records the terminal settings around the run. It has job
# control, as a login shell has: the program runs as its own foreground job,
# Ctrl-C reaches the program only, and a stopped program is continued with
# "fg" once the test touches the file "continue".
cat >"$work/pane.sh" <<EOF
set -m
# A shell whose child died of Ctrl-C may end itself too; this one stays to
# record what the program left behind (the program still gets the default).
trap 'echo interrupted' INT
cd "$work" || exit 1
stty -g >before
TRIODEX_DATA="$work" sh -c 'echo \$\$ >pid; exec "\$0" test.log' "$program"
status=\$?
while [ \$status -gt 128 ] && [ -e stopped-ok ]; do
  echo stopped >stopped
  while [ ! -e continue ]; do sleep 0.1; done
  rm -f continue stopped
  fg >/dev/null
  status=\$?
done
echo \$status >status
stty -g >after
exec sleep 600
EOF
tm new-session -d -s t -x 200 -y 50 "sh $work/pane.sh"

SHORT="Give position (H for help, X to exit), then press ENTER:"
LONG="Give move number or new position (H for help), then ENTER:"

# The whole screen, scrolled-off lines included, without the empty rows below
# the last written line (tmux drops trailing blanks of each line).
screen() { tm capture-pane -p -S - -t t | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}'; }
last_line() { screen | tail -n 1; }
prompts() { screen | grep -c '^Give ' || true; }

# Every wait for the screen is bounded in time: a screen that does not come
# ends the test within a few seconds, with what it showed instead.
WAIT_SECONDS=${TRIODEX_TERMINAL_WAIT:-5}
now_ms() { local t=${EPOCHREALTIME/[.,]/}; echo $((10#$t / 1000)); }
give_up() {
  echo "FAIL: $*"
  echo "--- screen ---"; screen
  echo "--- last line: [$(last_line)]"
  exit 1
}
# until_seen WHAT COMMAND...: runs COMMAND until it succeeds, for at most
# WAIT_SECONDS; then the test fails, naming WHAT.
until_seen() {
  local what=$1 end; shift
  end=$(($(now_ms) + WAIT_SECONDS * 1000))
  until "$@"; do
    [ "$(now_ms)" -lt "$end" ] || give_up "no $what within $WAIT_SECONDS s"
    sleep 0.05
  done
}

prompt_waiting() { [ "$(prompts)" -ge "$1" ] && last_line | grep -q '^Give .*ENTER:'; }
screen_shows() { screen | grep -qF -- "$1"; }
last_line_is() { [ "$(last_line)" = "$1" ]; }
# Waits until the screen shows N prompts, the last one waiting for a line.
wait_prompts() { until_seen "prompt $1" prompt_waiting "$1"; }
wait_text() { until_seen "text '$1'" screen_shows "$1"; }
wait_end() { until_seen "end of the program" test -s "$work/after"; }
type_text() { tm send-keys -t t -l -- "$1"; }
key() { tm send-keys -t t "$@"; }
settle() { sleep 0.4; }

# Waits for the last line to become the given one: keys are handled in the
# order sent, so a later key's effect shows that the earlier ones have been
# dealt with.
expect_last() { until_seen "last line [$1]" last_line_is "$1"; }
# The screen from the first prompt on must be exactly the given lines.
expect_from_first_prompt() {
  local got; got=$(screen | sed -n '/^Give /,$p')
  if [ "$got" != "$1" ]; then
    fail "screen from the first prompt differs"
    diff <(printf '%s\n' "$1") <(printf '%s\n' "$got")
  fi
}
expect_settings_restored() {
  wait_end
  cmp -s "$work/before" "$work/after" ||
    fail "terminal settings changed: before $(cat "$work/before"), after $(cat "$work/after")"
}
expect_status() {
  local got; got=$(cat "$work/status")
  [ "$got" = "$1" ] || fail "exit status: expected $1, got $got"
}
blanks() { printf "%$1s" ""; }
CLOSING="A copy of the screen output has been saved in file test.log"

wait_prompts 1
case $scenario in
  error_star)
    # Prompt and typed line on one line, the star under the offending
    # character, one blank line before each prompt, and none doubled.
    type_text "Bd9 Kd5 Rd7"; key Enter; wait_prompts 2
    type_text "hello"; key Enter; wait_text "screen 2:"
    key Enter; wait_prompts 3
    type_text "quit"; key Enter; wait_prompts 4
    type_text "x"; key Enter
    expect_settings_restored
    expect_status 0
    expected="$SHORT Bd9 Kd5 Rd7
$(blanks 59)*
Row not in range 1-8

$SHORT hello

$(screen | sed -n '/^   Instructions for use of TRIODEX (screen 1/,/table, and a subsequent/p')

$SHORT quit
$(blanks 58)*
Column not in range a-h

$SHORT x

$CLOSING"
    expect_from_first_prompt "$expected"
    # The star column holds the 9 on the typed line above it.
    line=$(screen | grep -F "$SHORT Bd9")
    [ "${line:59:1}" = "9" ] || fail "character above the star is [${line:59:1}]"
    ;;
  capacity)
    # Keys past the twentieth are refused; the twenty typed ones stay intact
    # and make the command. Then the long prompt, and a star under it.
    type_text "rh1 nd5 ne5 w 1234567890ab"; key BSpace
    expect_last "$SHORT rh1 nd5 ne5 w 12345"
    type_text "67"
    expect_last "$SHORT rh1 nd5 ne5 w 123456"
    key Enter; wait_prompts 2
    screen | grep -qxF "Rh1 v Nd5/Ne5, White to move:  Draw" ||
      screen | grep -qF "Rh1 v Nd5/Ne5, White to move:" || fail "no position report"
    expect_last "$LONG"
    type_text "12x"; key Enter; wait_prompts 3
    got=$(screen | sed -n "/^$LONG 12x\$/,\$p")
    expected="$LONG 12x
$(blanks 61)*
Illegal character in number

$LONG"
    [ "$got" = "$expected" ] || { fail "long prompt error"; diff <(echo "$expected") <(echo "$got"); }
    key C-d; expect_settings_restored
    ;;
  backspace)
    # Backspace takes back typed keys, and never the prompt.
    key BSpace BSpace; type_text "Rh1 Nd5 Nx"; key BSpace; type_text "e5"; settle
    expect_last "$SHORT Rh1 Nd5 Ne5"
    key Enter; wait_prompts 2
    screen | grep -qF "Rh1 v Nd5/Ne5, White to move:" || fail "no position report"
    screen | grep -q "^Row\|^Column\|^Man not" && fail "an error was reported"
    type_text "ab"; key BSpace BSpace BSpace BSpace; type_text "x"; settle
    expect_last "$LONG x"
    key Enter; expect_settings_restored
    expect_status 0
    ;;
  help_pause)
    # The pause accepts ENTER only: other keys leave the line empty and do
    # not continue; after the help the same prompt comes back.
    type_text "Rh1 Nd5 Ne5"; key Enter; wait_prompts 2
    type_text "H"; key Enter; wait_text "Press ENTER to see screen 2:"
    type_text "abc 12"; settle
    expect_last "Press ENTER to see screen 2:"
    key Up; key BSpace; settle
    expect_last "Press ENTER to see screen 2:"
    screen | grep -qF "(screen 2 of 2)" && fail "screen 2 shown before ENTER"
    key Enter; wait_prompts 3
    got=$(screen | sed -n '/^Press ENTER to see screen 2:/,$p' | head -n 3)
    expected="Press ENTER to see screen 2:

   Instructions for use of TRIODEX (screen 2 of 2)"
    [ "$got" = "$expected" ] || { fail "after the pause"; diff <(echo "$expected") <(echo "$got"); }
    got=$(screen | tail -n 3)
    expected="      table, and a subsequent command S prints this table

$LONG"
    [ "$got" = "$expected" ] || { fail "after the help"; diff <(echo "$expected") <(echo "$got"); }
    type_text "1"; key Enter; wait_prompts 4
    screen | grep -q "^Move chosen: 1" || screen | grep -qF "Move chosen" || fail "move 1 not accepted after the help"
    type_text "x"; key Enter; expect_settings_restored
    ;;
  history)
    # Up and Down walk the lines of this run, newest first, and stop at
    # either end; a recalled line keeps the capacity of 20.
    type_text "rh1 nd5 ne5 w 123456"; key Enter; wait_prompts 2
    type_text "p"; key Enter; wait_prompts 3
    key Up; settle; expect_last "$LONG p"
    key Up; settle; expect_last "$LONG rh1 nd5 ne5 w 123456"
    key Up; settle; expect_last "$LONG rh1 nd5 ne5 w 123456"
    type_text "Z"; key BSpace; expect_last "$LONG rh1 nd5 ne5 w 12345"
    type_text "6"; expect_last "$LONG rh1 nd5 ne5 w 123456"
    key Down; settle; expect_last "$LONG p"
    key Down; settle; expect_last "$LONG"
    key Down; settle; expect_last "$LONG"
    key Up; settle; expect_last "$LONG p"
    key BSpace; type_text "L"; settle; expect_last "$LONG L"
    key Enter; wait_prompts 4
    screen | grep -qxF "$LONG L" || fail "recalled and edited line not shown as typed"
    key Up; settle; expect_last "$LONG L"
    # An empty line (ENTER alone: the best move) is not kept: Up recalls the
    # last line that had text.
    key Down; key Enter; wait_prompts 5
    key Up; expect_last "$LONG L"
    key BSpace; type_text "x"; key Enter; expect_settings_restored
    ;;
  exit_x)
    type_text "Rh1 Nd5 Ne5"; key Enter; wait_prompts 2
    type_text "X"; key Enter; expect_settings_restored
    expect_status 0
    got=$(screen | tail -n 2)
    [ "$got" = "
$CLOSING" ] || fail "closing lines: [$got]"
    ;;
  ctrl_d)
    # Ctrl-D on a line with text does nothing; on an empty line it ends the
    # run as "X" does.
    type_text "p"; key C-d; settle; expect_last "$SHORT p"
    [ -e "$work/after" ] && fail "Ctrl-D on a non-empty line ended the run"
    key BSpace; key C-d; expect_settings_restored
    expect_status 0
    screen | grep -qxF "$CLOSING" || fail "no closing lines after Ctrl-D"
    ;;
  other_keys)
    # Keys that are no characters of a line leave nothing behind: control
    # keys, characters outside ASCII, whole escape sequences (Delete, Home,
    # F1, arrows with Ctrl, Left), and a lone Escape by itself.
    type_text "Rh1"
    key Tab C-a C-u; type_text "é€"; key DC Home F1 C-Up Left PPage; type_text " N"
    expect_last "$SHORT Rh1 N"
    key Escape; sleep 0.3; type_text "d5 Ne5"; settle
    expect_last "$SHORT Rh1 Nd5 Ne5"
    key Enter; wait_prompts 2
    screen | grep -qF "Rh1 v Nd5/Ne5, White to move:" || fail "no position report"
    type_text "x"; key Enter; expect_settings_restored
    ;;
  suspend)
    # Stopped (Ctrl-Z), the program gives the terminal back as it found it;
    # continued by the shell, it takes it again and shows the prompt and the
    # line typed before the stop anew, below the shell's notices: keys are
    # echoed once, by the program, and the line is kept.
    touch "$work/stopped-ok"
    tty=$(tm display-message -p -t t '#{pane_tty}')
    type_text "Rh1"; settle
    key C-z
    until_seen "stop of the program" test -e "$work/stopped"
    [ "$(stty -F "$tty" -g)" = "$(cat "$work/before")" ] || fail "settings not restored while stopped"
    touch "$work/continue"; sleep 0.5
    [ "$(stty -F "$tty" -g)" = "$(cat "$work/before")" ] && fail "key mode not taken again"
    # The shell has written its notice of the stop after "Rh1"; the prompt
    # and "Rh1" come again on a line of their own, and the keys typed now
    # follow them once each, not doubled by the terminal.
    expect_last "$SHORT Rh1"
    type_text " Nd5 Ne5"; expect_last "$SHORT Rh1 Nd5 Ne5"
    got=$(screen | sed -n "/^$SHORT Rh1/,\$p")
    case $got in
      "$SHORT Rh1"*"Stopped"*"
$SHORT Rh1 Nd5 Ne5") ;;
      *) fail "after resuming: [$got]" ;;
    esac
    key Enter; wait_prompts 2
    screen | grep -qF "Rh1 v Nd5/Ne5, White to move:" || fail "no position report"
    type_text "x"; key Enter; expect_settings_restored
    expect_status 0
    ;;
  ctrl_c)
    type_text "Rh1 Nd"; key C-c; expect_settings_restored
    expect_status 130
    ;;
  *)
    echo "unknown scenario $scenario"; exit 2 ;;
esac

if [ "$failures" -ne 0 ]; then
  echo "--- screen ---"; screen
  exit 1
fi
echo "ok: $scenario"
