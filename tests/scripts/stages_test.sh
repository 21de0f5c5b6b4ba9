#!/usr/bin/env bash
# The stages of the test command: each case runs a little script of stages
# under errexit, as scripts/test.sh does, and checks what ran, the list that
# ends the run and its status.
# Usage: stages_test.sh STAGES_SH
set -uo pipefail
stages=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# check NAME EXPECTED_STATUS EXPECTED_OUTPUT BODY
check() {
  local name=$1 want_status=$2 want=$3 body=$4 got status
  got=$(cd "$work" && bash -c "set -euo pipefail; . '$stages'; $body" 2>&1; echo "status $?")
  want="$want
status $want_status"
  if [ "$got" != "$want" ]; then
    echo "FAIL $name"
    diff <(printf '%s\n' "$want") <(printf '%s\n' "$got")
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

body='one() { touch ran.one; false; touch ran.one_after_failure; }
two() { touch ran.two; }
stage "first" one
stage "second" two
stages_summary'
check "a failed stage ends itself, the next one still runs, status 1" 1 "== first
== second
== stages
   FAILED   first (status 1)
   passed   second" "$body"
ls_after=$(cd "$work" && rm -f ran.* && bash -c "set -euo pipefail; . '$stages'; $body" >/dev/null 2>&1; ls ran.* | tr '\n' ' ')
[ "$ls_after" = "ran.one ran.two " ] || { echo "FAIL stages that ran: $ls_after"; failures=$((failures + 1)); }

check "every stage passed: status 0" 0 "== first
== second
== stages
   passed   first
   passed   second" 'stage "first" true; stage "second" true; stages_summary'

check "a skipped stage is listed and fails nothing" 0 "== fuzz: skipped, clang++ not installed
== suite
== stages
   skipped  fuzz (clang++ not installed)
   passed   suite" 'stage_skipped fuzz "clang++ not installed"; stage suite true; stages_summary'

check "the last stage failing still fails the run, its status kept" 1 "== suite
== sanitizers
== stages
   passed   suite
   FAILED   sanitizers (status 3)" 'stage suite true; stage sanitizers bash -c "exit 3"; stages_summary'

check "the command after stages_summary runs only when all passed" 1 "== suite
== stages
   FAILED   suite (status 1)" 'stage suite false; stages_summary; echo not reached'

if [ "$failures" -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
echo "all cases passed"
