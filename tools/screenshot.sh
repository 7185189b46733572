#!/usr/bin/env bash
# Builds Tessel and the example game and writes the game's screenshot after frame 290 of
# a --fast run, once its input timeline has pressed the button and dragged the slider
# (the picture the README shows; a test checks that the committed one is what this makes).
# Usage: tools/screenshot.sh [OUT.png]   (default: docs/images/example-game.png)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/images/example-game.png}
"$root/tools/setup.sh" build
cmake --build "$root/build" -j "$(nproc)" --target tessel tessel_example_game
mkdir -p "$(dirname "$out")"
persistent=$(mktemp -d)
trap 'rm -rf "$persistent"' EXIT
"$root/build/apps/tessel/tessel" run "$root/build/examples/game/strike-demo" --fast \
    --persistent "$persistent" --input "$root/examples/game/input/menu.json" --input-lenient \
    --screenshot "$out" --at 290 >/dev/null
echo "$out"
