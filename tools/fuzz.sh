#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 and runs each, several at once.
# Usage: tools/fuzz.sh [SECONDS | --runs N] [TARGET...]
#   SECONDS   run each target that long on its corpus in build-fuzz/corpus (default 60)
#   --runs N  a smoke run: N inputs per target from an empty corpus, nothing kept (CI)
# Without TARGETs every folder of fuzz/ is built and run.
# CMAKE_BUILD_PARALLEL_LEVEL sets the build parallelism and how many targets run at once
# (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
limit=(-max_total_time=60)
smoke=false
if [ "${1:-}" = "--runs" ]; then
    limit=(-runs="${2:?--runs needs a count}")
    smoke=true
    shift 2
elif [ $# -gt 0 ]; then
    limit=(-max_total_time="$1")
    shift
fi
build=$root/build-fuzz
"$root/tools/setup.sh" build-fuzz -DTESSEL_FUZZ=ON -DTESSEL_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in "$root"/fuzz/*/; do targets+=("$(basename "$dir")"); done
fi
cmake --build "$build" --target "${targets[@]/#/tessel_fuzz_}"

# run_target NAME: one fuzzing run, its output in build-fuzz/NAME.log.
run_target() {
    local target=$1 corpus
    if $smoke; then
        corpus=$(mktemp -d)
    else
        corpus=$build/corpus/$target
        mkdir -p "$corpus"
    fi
    local rc=0
    "$build/fuzz/$target/tessel_fuzz_$target" "${limit[@]}" \
        -artifact_prefix="$build/$target-" "$corpus" >"$build/$target.log" 2>&1 || rc=$?
    if $smoke; then rm -rf "$corpus"; fi
    return $rc
}

status=0
pids=()
names=()
# finish_one INDEX: waits for that run and reports it.
finish_one() {
    local i=$1
    if wait "${pids[$i]}"; then
        echo "fuzz: ${names[$i]}: clean ($(grep -m1 -o 'Done [0-9]* runs' "$build/${names[$i]}.log" || echo 'no summary'))"
    else
        echo "fuzz: ${names[$i]}: FAILED, see build-fuzz/${names[$i]}.log" >&2
        status=1
    fi
}
for target in "${targets[@]}"; do
    # At most CMAKE_BUILD_PARALLEL_LEVEL runs at once: the oldest is waited for first.
    if [ ${#pids[@]} -ge "$CMAKE_BUILD_PARALLEL_LEVEL" ]; then
        finish_one 0
        pids=("${pids[@]:1}")
        names=("${names[@]:1}")
    fi
    run_target "$target" &
    pids+=($!)
    names+=("$target")
done
for i in "${!pids[@]}"; do finish_one "$i"; done
exit $status
