#!/usr/bin/env bash
# Installs what the build and the tests lack (deps.sh, as root), builds the
# solver and runs the whole test suite, then again with AddressSanitizer and
# UndefinedBehaviorSanitizer. Under CI (CI=true) the readers' fuzz target
# then runs for 60 seconds and any finding fails the run;
# MINFALSE_FUZZ_SECONDS=N sets another time (0: no fuzzing).
#
# Each stage prints one line (what it did, how long it took); what the
# tools print goes to a log file, named on that line. A failed build shows
# the end of its log, failed tests show their whole output, and every stage
# runs whatever failed before it (but the tests of a build that failed), so
# that one run reports everything. The status is 0 when all passed.
set -uo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 2)
failed=()

# stage NAME LOG COMMAND...: runs COMMAND with its output in LOG and prints
# the stage's line; the status is COMMAND's.
stage() {
  local name="$1" log="$2"
  shift 2
  mkdir -p "$(dirname "$log")"
  local start=$SECONDS status=0
  "$@" >"$log" 2>&1 || status=$?
  local took=$((SECONDS - start))
  if [ "$status" -eq 0 ]; then
    printf '%-22s ok     %4d s   %s\n' "$name" "$took" "$log"
  else
    printf '%-22s FAILED %4d s   %s\n' "$name" "$took" "$log"
    failed+=("$name")
  fi
  return "$status"
}

# The summary of a ctest log, and the whole output of each failed test:
# ctest --output-on-failure prints it under the test's status line.
show_tests() {
  local log="$1"
  grep -E '^[0-9]+% tests passed|^Total Test time' "$log" | sed 's/^/    /'
  awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / { show = ($0 ~ /\*\*\*(Failed|Exception|Timeout|Not Run)/) }
       /^[0-9]+% tests passed/ { show = 0 }
       show' "$log"
}

# build FOLDER CMAKE-OPTIONS...: configures (the options are given every
# time: a folder configured otherwise before must not leave the suite out)
# and builds everything.
build() {
  local folder="$1"
  shift
  cmake -S . -B "$folder" -DMINFALSE_TESTS=ON "$@" && cmake --build "$folder" -j "$jobs"
}

# suite FOLDER NAME ENV...: runs the folder's tests with the environment
# given and shows what failed.
suite() {
  local folder="$1" name="$2"
  shift 2
  if ! stage "$name" "$folder/test.log" env "$@" ctest --test-dir "$folder" --output-on-failure \
    --no-tests=error -j "$jobs"; then
    show_tests "$folder/test.log"
  else
    grep -E '^[0-9]+% tests passed' "$folder/test.log" | sed 's/^/    /'
  fi
}

stage "install packages" test-logs/deps.log ./deps.sh test

if stage "build" build/build.log build build -DCMAKE_BUILD_TYPE=Release; then
  suite build "tests"
else
  tail -n 40 build/build.log
fi

if stage "build, sanitizers" build-sanitize/build.log build build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMINFALSE_SANITIZE=ON; then
  suite build-sanitize "tests, sanitizers" ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  tail -n 40 build-sanitize/build.log
fi

fuzz_seconds="${MINFALSE_FUZZ_SECONDS:-$([ "${CI:-}" = true ] && echo 60 || echo 0)}"
if [ "$fuzz_seconds" -gt 0 ]; then
  stage "fuzzing ($fuzz_seconds s)" build-fuzz/fuzz.log fuzz/run.sh "$fuzz_seconds" || tail -n 40 build-fuzz/fuzz.log
else
  echo "fuzzing skipped (CI=true or MINFALSE_FUZZ_SECONDS=N runs it)"
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all passed"
