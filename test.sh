#!/usr/bin/env bash
# Installs what the build and the tests lack (deps.sh, as root), builds the
# solver and runs the whole test suite, then again with
# AddressSanitizer and UndefinedBehaviorSanitizer. Under CI (CI=true) the
# reader's fuzz target then runs for 60 seconds and any finding fails the
# run; MINFALSE_FUZZ_SECONDS=N sets another time (0: no fuzzing).
set -euo pipefail
# The options are given every time: a build folder configured otherwise
# before (by hand, or by an older run.sh) must not leave the suite out.
cd "$(dirname "$0")"
./deps.sh test
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DMINFALSE_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure --no-tests=error -j "$jobs"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMINFALSE_SANITIZE=ON -DMINFALSE_TESTS=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build-sanitize --output-on-failure --no-tests=error -j "$jobs"

fuzz_seconds="${MINFALSE_FUZZ_SECONDS:-$([ "${CI:-}" = true ] && echo 60 || echo 0)}"
if [ "$fuzz_seconds" -gt 0 ]; then
  fuzz/run.sh "$fuzz_seconds"
else
  echo "fuzzing skipped (CI=true or MINFALSE_FUZZ_SECONDS=N runs it)"
fi
