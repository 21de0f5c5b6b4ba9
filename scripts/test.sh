#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks (scripts/setup.sh), builds
# everything into build and runs the whole test suite; then each fuzz target
# for a bounded time (TRIODEX_FUZZ_SECONDS each, 25 by default; 0 skips
# them), and the whole suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer in build-asan.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/setup.sh
triodex_setup test
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
echo "== the suite"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
# The check against chessops needs its packages, pinned by the lock file;
# without Node or npm that test reports itself skipped.
if command -v npm >/dev/null 2>&1; then
  (cd tests/probe/chessops && npm ci --no-audit --no-fund --loglevel=error) ||
    echo "npm ci failed: the check against chessops will be skipped" >&2
fi
ctest --test-dir build --output-on-failure -j "$jobs"

fuzz_seconds=${TRIODEX_FUZZ_SECONDS:-25}
if [ "$fuzz_seconds" -gt 0 ]; then
  if command -v clang++ >/dev/null 2>&1; then
    echo "== fuzz targets, ${fuzz_seconds} s each"
    cmake -S fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_CXX_COMPILER=clang++ >/dev/null
    cmake --build build-fuzz -j "$jobs"
    fuzz/run.sh "$PWD/build-fuzz" "$PWD/build/tests/triodex_terminal_fixture" "$fuzz_seconds"
  else
    echo "clang++ not installed: fuzz targets not run" >&2
  fi
fi

# Last, so that the run ends with the test runner's own summary.
echo "== the suite under ASan and UBSan"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRIODEX_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"
