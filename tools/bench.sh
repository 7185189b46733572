#!/usr/bin/env bash
# Builds the benchmarks in Release, runs each program pinned to BENCH_CPUS with
# BENCH_REPETITIONS repetitions (interleaved at random, so a figure and its baseline see
# the same machine), and prints one table of the figures in bench/figures.txt: figure,
# baseline, ratio min / median / max over the repetitions, goal, met.
# Usage: tools/bench.sh [PROGRAM...]   (folders of bench/, e.g. script engine; default all)
# Environment: BENCH_BUILD (default build-bench), BENCH_CPUS (default 2,3),
# BENCH_REPETITIONS (default 5), BENCH_SKIP_BUILD=1 to use the build as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-build-bench}
cpus=${BENCH_CPUS:-2,3}
repetitions=${BENCH_REPETITIONS:-5}
figures="$root/bench/figures.txt"
out="$root/$build/bench-results"

programs=("$@")
if [ ${#programs[@]} -eq 0 ]; then
    for dir in "$root"/bench/*/; do
        programs+=("$(basename "$dir")")
    done
fi

if [ "${BENCH_SKIP_BUILD:-0}" != 1 ]; then
    # Build output goes to stderr: stdout is the table alone.
    "$root/tools/setup.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTESSEL_BENCH=ON >&2
    targets=()
    for program in "${programs[@]}"; do
        targets+=("tessel_${program}_bench")
    done
    cmake --build "$root/$build" --target "${targets[@]}" >&2
fi

mkdir -p "$out"
rm -f "$out"/*.json  # the table shows this run only
for program in "${programs[@]}"; do
    binary="$root/$build/bench/$program/tessel_${program}_bench"
    if [ ! -x "$binary" ]; then
        echo "bench: no program $binary" >&2
        continue
    fi
    echo "bench: running $program on cpus $cpus" >&2
    (cd "$root/$build/bench/$program" &&
        taskset -c "$cpus" "$binary" --benchmark_repetitions="$repetitions" \
            --benchmark_enable_random_interleaving=true \
            --benchmark_report_aggregates_only=false \
            --benchmark_out="$out/$program.json" --benchmark_out_format=json >/dev/null) ||
        echo "bench: $program failed" >&2
done

echo "Release build, cpus $cpus, $repetitions repetitions, $(date -u '+%F %H:%M UTC'), load$(cut -d' ' -f1-3 /proc/loadavg | sed 's/^/ /')"
# One row per figure, from each program's JSON output: repetition rows repeat the
# benchmark's name, aggregate rows (_mean, _median, ...) are left out.
python3 - "$figures" "$out" <<'PY'
import json, os, statistics, sys

figures, out = sys.argv[1], sys.argv[2]
runs = {}

def load(program):
    if program not in runs:
        runs[program] = {}
        path = os.path.join(out, program + ".json")
        if os.path.exists(path):
            with open(path) as f:
                for b in json.load(f).get("benchmarks", []):
                    if b.get("run_type") == "iteration" and not b.get("error_occurred"):
                        runs[program].setdefault(b["run_name"], []).append(b)
    return runs[program]

row = "| {:<62} | {:<30} | {:<24} | {:<7} | {:<4} |"
print(row.format("figure", "baseline", "ratio min / median / max", "goal", "met"))
print(row.format("-" * 62, "-" * 30, "-" * 24, "-" * 7, "-" * 4))
for line in open(figures):
    if line.startswith("#") or not line.strip():
        continue
    fields = [f.strip() for f in line.split("|")]
    program, figure, bench, base, goal, direction = fields[:6]
    column = fields[6] if len(fields) > 6 else "real_time"
    measured = load(program)
    a, b = measured.get(bench, []), measured.get(base, [])
    n = min(len(a), len(b))
    bound = ("<=" if direction == "le" else ">=") + goal
    if n == 0:
        print(row.format(figure, base, "not measured", bound, "?"))
        continue
    ratios = [a[i][column] / b[i][column] for i in range(n)]
    met = all(r <= float(goal) if direction == "le" else r >= float(goal) for r in ratios)
    text = "{:.2f} / {:.2f} / {:.2f}".format(min(ratios), statistics.median(ratios), max(ratios))
    print(row.format(figure, base, text, bound, "yes" if met else "no"))
PY
