#!/usr/bin/env bash
# Builds and runs the test suite in three variants: the normal build (everything, with
# the benchmarks and examples; then the fuzz targets, built with clang-14 and each run
# briefly), AddressSanitizer + UndefinedBehaviorSanitizer (every test
# program and what the tests run), and ThreadSanitizer (the programs labelled
# "threaded"). Fails when any variant fails; prints each phase's duration at the end.
# CMAKE_BUILD_PARALLEL_LEVEL sets the build and test parallelism (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

phases=()
timed() {
    local name=$1 start=$SECONDS rc=0
    shift
    "$@" || rc=$?
    phases+=("$(printf '%-28s %5d s%s' "$name" $((SECONDS - start)) "$([ $rc -eq 0 ] || echo '  FAILED')")")
    return $rc
}

# run_variant BUILD_DIR BUILD_TARGET CMAKE_OPTIONS...: configure, build, test (with the
# extra CTest arguments in ctest_args); a variant stops at its first failing phase, and
# one that registers no test fails.
run_variant() {
    local dir=$1 target=$2
    shift 2
    timed "$dir: configure" "$root/tools/setup.sh" "$dir" "$@" &&
        timed "$dir: build" cmake --build "$root/$dir" --target "$target" &&
        timed "$dir: test" ctest --test-dir "$root/$dir" -j "$CMAKE_BUILD_PARALLEL_LEVEL" \
            --output-on-failure --no-tests=error "${ctest_args[@]}"
}

status=0
total_start=$SECONDS
ctest_args=()
# The normal build also checks Tessel as an installed library (examples/embed).
{ run_variant build all && timed "build: embed check" "$root/tools/check-embed.sh" build; } ||
    status=1
# The fuzz targets (clang-14) are built and each given a short smoke run, so they cannot rot.
timed "build-fuzz: build + smoke" "$root/tools/fuzz.sh" --runs 5000 || status=1
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_variant build-sanitize tessel_test_programs -DTESSEL_SANITIZE=ON -DTESSEL_BENCH=OFF ||
    status=1
# ThreadSanitizer runs a signal handler only when the thread next enters instrumented
# code, so a signal cannot interrupt a script looping inside the Lua VM there; the cases
# that interrupt such a loop run in the two variants above.
tsan_skip=(RunCommandTest.SecondInterruptEndsAFrameThatNeverEnds
           RunCommandTest.UnderDebugAnInterruptStopsAnEndlessLoopWithItsTraceback
           LuaStateInterruptTest.AnInterruptStopsInterpretedCodeAtItsNextInstruction)
tsan_skip_pattern=$(IFS='|' && echo "${tsan_skip[*]//./\\.}")
ctest_args=(--label-regex '^threaded$' --exclude-regex "^($tsan_skip_pattern)\$")
TSAN_OPTIONS=second_deadlock_stack=1 \
    run_variant build-tsan tessel_test_programs \
    -DTESSEL_TSAN=ON -DTESSEL_BENCH=OFF -DTESSEL_TEST_LABEL=threaded || status=1

echo "test: phase durations (parallel level $CMAKE_BUILD_PARALLEL_LEVEL)"
printf '  %s\n' "${phases[@]}"
printf '  %-28s %5d s\n' "total" $((SECONDS - total_start))
if [ $status -ne 0 ]; then
    echo "test: FAILED (see the output above)" >&2
fi
exit $status
