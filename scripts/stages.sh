# Stages of a long command that go on after one fails: each is announced,
# its result kept, and stages_summary prints which stages ran and how they
# ended, and returns 1 when any failed. Sourced by scripts/test.sh.
#   stage NAME COMMAND [ARGUMENT ...]   runs the command as stage NAME (call
#                                       it as a plain command, not under if)
#   stage_skipped NAME REASON           records a stage that did not run
#   stages_summary                      prints the table; status 1 on a failure
triodex_stage_lines=()
triodex_stage_failed=0

stage() {
  local name=$1
  shift
  echo "== $name"
  # The stage runs in a subshell of its own with errexit set, started as a
  # plain command (bash ignores errexit in anything run under || or if): a
  # command that fails ends the stage, not the whole run.
  local status errexit=0
  case $- in *e*) errexit=1 ;; esac
  set +e
  (set -e; "$@")
  status=$?
  [ "$errexit" -eq 1 ] && set -e
  if [ "$status" -eq 0 ]; then
    triodex_stage_lines+=("passed   $name")
  else
    triodex_stage_lines+=("FAILED   $name (status $status)")
    triodex_stage_failed=1
  fi
  return 0
}

stage_skipped() {
  echo "== $1: skipped, $2"
  triodex_stage_lines+=("skipped  $1 ($2)")
}

stages_summary() {
  echo "== stages"
  local line
  for line in "${triodex_stage_lines[@]}"; do echo "   $line"; done
  return "$triodex_stage_failed"
}
