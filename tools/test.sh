#!/usr/bin/env bash
# Builds and runs the whole test suite twice: in the normal build, and again with
# AddressSanitizer and UndefinedBehaviorSanitizer. Fails when either run fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

run_suite() {
    local dir=$1
    shift
    "$root/tools/setup.sh" "$dir" "$@"
    cmake --build "$root/$dir" -j "$jobs"
    ctest --test-dir "$root/$dir" -j "$jobs" --output-on-failure
}

status=0
run_suite build || status=1
"$root/tools/check-embed.sh" build || status=1
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_suite build-sanitize -DTESSEL_SANITIZE=ON -DTESSEL_BENCH=OFF || status=1
if [ $status -ne 0 ]; then
    echo "test: FAILED (see the output above)" >&2
fi
exit $status
