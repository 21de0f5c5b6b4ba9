# The Debian packages each command needs, and their installation; sourced by
# scripts/run.sh, scripts/serve.sh, scripts/test.sh and scripts/bench.sh, which call
#   triodex_setup PURPOSE      (run, serve, test or bench)
# before building. What is missing is installed with apt-get when running as
# root; otherwise the one command that installs it is printed and the caller
# stops. Without dpkg (not Debian) nothing is checked.

# Building triodex and triodex-gen (the build is configured with the JSON
# library, Boost's Beast and Asio headers and zlib for the server, and zstd
# for the four-man files).
TRIODEX_RUN_PACKAGES=(build-essential cmake ninja-build nlohmann-json3-dev libboost1.74-dev
                      zlib1g-dev libzstd-dev)
# The test command: GoogleTest (its CMake files want gmock too), clang and
# its runtime for the fuzz targets, tmux for the terminal tests, python3 for
# the generator's command-line test, help2man for the man pages that the
# installation and the Debian package carry, curl for the installed server.
TRIODEX_TEST_PACKAGES=("${TRIODEX_RUN_PACKAGES[@]}" libgtest-dev libgmock-dev clang
                       libclang-rt-dev tmux python3 help2man curl)
# Node.js for the checks against chessops and the browser tests, Chromium for
# the latter: installed with the others when they can be, never a reason to
# stop (the tests that need them then say that they are skipped, and why);
# nginx for the test of the server's configuration behind it.
TRIODEX_TEST_OPTIONAL_PACKAGES=(nodejs npm chromium nginx)
# The server command: the run command's packages; Node.js and npm for the
# board page's library where they can be had.
TRIODEX_SERVE_PACKAGES=("${TRIODEX_RUN_PACKAGES[@]}")
TRIODEX_SERVE_OPTIONAL_PACKAGES=(nodejs npm)
TRIODEX_BENCH_PACKAGES=("${TRIODEX_RUN_PACKAGES[@]}" libbenchmark-dev wrk curl nginx python3)

# Whether a package, or another that provides it (Node.js from other
# sources provides npm), is installed.
triodex_have_package() {
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ] && return 0
  dpkg-query -W -f='${db:Status-Status} ${Provides}\n' 2>/dev/null | awk -v want="$1" '
    $1 == "installed" { for (i = 2; i <= NF; i++) { p = $i; sub(/,$/, "", p); if (p == want) found = 1 } }
    END { exit !found }'
}

triodex_setup() {
  local purpose=$1
  local -a required optional=() missing=() missing_optional=()
  case $purpose in
    run) required=("${TRIODEX_RUN_PACKAGES[@]}") ;;
    test) required=("${TRIODEX_TEST_PACKAGES[@]}") optional=("${TRIODEX_TEST_OPTIONAL_PACKAGES[@]}") ;;
    serve) required=("${TRIODEX_SERVE_PACKAGES[@]}") optional=("${TRIODEX_SERVE_OPTIONAL_PACKAGES[@]}") ;;
    bench) required=("${TRIODEX_BENCH_PACKAGES[@]}") ;;
    *) echo "triodex_setup: unknown purpose '$purpose'" >&2; return 2 ;;
  esac
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "setup: not a Debian system; the packages are not checked: ${required[*]}" >&2
    return 0
  fi
  local pkg
  for pkg in "${required[@]}"; do triodex_have_package "$pkg" || missing+=("$pkg"); done
  for pkg in "${optional[@]}"; do triodex_have_package "$pkg" || missing_optional+=("$pkg"); done
  [ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && return 0

  if [ "$(id -u)" -ne 0 ]; then
    if [ ${#missing[@]} -gt 0 ]; then
      echo "setup: missing Debian packages; install them (as root) with:" >&2
      echo "  apt-get update && apt-get install -y --no-install-recommends ${missing[*]}" >&2
      [ ${#missing_optional[@]} -eq 0 ] || echo "setup: (optional: ${missing_optional[*]})" >&2
      return 1
    fi
    echo "setup: optional, not installed (what needs them is skipped): ${missing_optional[*]}" >&2
    return 0
  fi
  export DEBIAN_FRONTEND=noninteractive
  local all=("${missing[@]}" "${missing_optional[@]}")
  echo "setup: installing ${all[*]}" >&2
  apt-get update
  if [ ${#missing[@]} -gt 0 ]; then
    apt-get install -y --no-install-recommends "${missing[@]}" || {
      echo "setup: apt-get could not install ${missing[*]}" >&2
      return 1
    }
  fi
  if [ ${#missing_optional[@]} -gt 0 ]; then
    apt-get install -y --no-install-recommends "${missing_optional[@]}" ||
      echo "setup: could not install ${missing_optional[*]} (optional: what needs them is skipped); going on" >&2
  fi
  return 0
}

# Builds the given targets (with triodex-gen) in Release into build-run, then
# checks the database in build-run/data with the generator's verifier and
# generates it again when a file is missing, damaged, outdated or part of a
# mixed set. Sets TRIODEX_BUILD and TRIODEX_DATA_DIR for the caller.
triodex_build_with_database() {
  local root
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local build=$root/build-run
  local jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
  if [ ! -f "$build/build.ninja" ]; then
    echo "== configuring $build (Release)"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
  fi
  echo "== building $* triodex-gen"
  cmake --build "$build" -j "$jobs" --target "$@" triodex-gen || return 1

  local data=$build/data
  mkdir -p "$data"
  # The three-man files only: the four-man files, when serve.sh made them,
  # take minutes to prove (triodex-gen --verify DIR proves them all).
  if ! "$build/triodex-gen" --verify --men 3 "$data" >"$build/verify.log" 2>&1; then
    echo "== generating the database into $data ($(grep 'triodex-gen:' "$build/verify.log" | tail -1 | sed 's/^triodex-gen: //'))"
    if ! "$build/triodex-gen" "$data" >"$build/generate.log" 2>&1; then
      cat "$build/generate.log" >&2
      return 1
    fi
    grep 'sections written' "$build/generate.log"
  fi
  TRIODEX_BUILD=$build
  TRIODEX_DATA_DIR=$data
}
