#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks (scripts/setup.sh), builds
# everything into build and runs the whole test suite; then each fuzz target
# for a bounded time (TRIODEX_FUZZ_SECONDS each, 25 by default; 0 skips
# them), and the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan. Every stage runs even when an
# earlier one failed; the run ends with the list of the stages and how each
# ended, and its status is 1 when any of them failed.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
. scripts/stages.sh
triodex_setup test
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}

suite() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j "$jobs"
  # The check against chessops needs its packages, pinned by the lock file;
  # without Node or npm that test reports itself skipped.
  if command -v npm >/dev/null 2>&1; then
    (cd tests/probe/chessops && npm ci --no-audit --no-fund --loglevel=error) ||
      echo "npm ci failed: the check against chessops will be skipped" >&2
    # The board page's library and the browser tests' driver, likewise.
    for dir in web tests/web; do
      (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error) ||
        echo "npm ci failed in $dir: the board page's browser test will be skipped" >&2
    done
  fi
  ctest --test-dir build --output-on-failure -j "$jobs"
}

fuzz_targets() {
  cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build build-fuzz -j "$jobs"
  # The section target's seeds are made by the suite's fixture maker.
  cmake --build build -j "$jobs" --target triodex_terminal_fixture
  fuzz/run.sh "$PWD/build-fuzz" "$PWD/build/tests/triodex_terminal_fixture" "$fuzz_seconds"
}

sanitized_suite() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIODEX_SANITIZE=ON >/dev/null
  cmake --build build-asan -j "$jobs"
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
}

stage "the suite" suite

fuzz_seconds=${TRIODEX_FUZZ_SECONDS:-25}
if [ "$fuzz_seconds" -le 0 ]; then
  stage_skipped "fuzz targets" "TRIODEX_FUZZ_SECONDS=$fuzz_seconds"
elif ! command -v clang++ >/dev/null 2>&1; then
  stage_skipped "fuzz targets" "clang++ not installed"
else
  stage "fuzz targets, ${fuzz_seconds} s each" fuzz_targets
fi

stage "the suite under ASan and UBSan" sanitized_suite

stages_summary
