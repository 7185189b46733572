#!/usr/bin/env bash
# Builds Tessel and the example game, then runs the game with `tessel run` at real-time
# pacing; the game's log goes to the terminal. Extra arguments go to `tessel run`.
# CMAKE_BUILD_PARALLEL_LEVEL sets the build parallelism (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
"$root/tools/setup.sh" build
cmake --build "$root/build" --target tessel tessel_example_game
exec "$root/build/apps/tessel/tessel" run "$root/build/examples/game/strike-demo" "$@"
