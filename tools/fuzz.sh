#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60),
# several at once. Usage: tools/fuzz.sh [SECONDS] [TARGET...]
# CMAKE_BUILD_PARALLEL_LEVEL sets the build parallelism (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
seconds=${1:-60}
[ $# -gt 0 ] && shift
"$root/tools/setup.sh" build-fuzz -DTESSEL_FUZZ=ON -DTESSEL_BENCH=OFF \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in "$root"/fuzz/*/; do targets+=("$(basename "$dir")"); done
fi
cmake --build "$root/build-fuzz" --target "${targets[@]/#/tessel_fuzz_}"

status=0
pids=()
for target in "${targets[@]}"; do
    corpus="$root/build-fuzz/corpus/$target"
    mkdir -p "$corpus"
    "$root/build-fuzz/fuzz/$target/tessel_fuzz_$target" -max_total_time="$seconds" \
        -artifact_prefix="$root/build-fuzz/$target-" "$corpus" \
        >"$root/build-fuzz/$target.log" 2>&1 &
    pids+=($!)
done
for i in "${!targets[@]}"; do
    if wait "${pids[$i]}"; then
        echo "fuzz: ${targets[$i]}: clean ($(grep -m1 -o 'Done [0-9]* runs' "$root/build-fuzz/${targets[$i]}.log"))"
    else
        echo "fuzz: ${targets[$i]}: FAILED, see build-fuzz/${targets[$i]}.log" >&2
        status=1
    fi
done
exit $status
