#!/bin/sh
# Regenerates docs/api.md from the bindings: builds the tessel command in BUILD_DIR
# (default: build) and has it write the reference. The apps tests fail while the
# committed file differs from what the bindings give.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
cmake --build "$build" --target tessel -j3
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
"$build/apps/tessel/tessel" stubs "$stubs" --api "$root/docs/api.md"
