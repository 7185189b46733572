#!/usr/bin/env bash
# Builds Tessel and runs its main job on the bundled example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/setup.sh" build
cmake --build "$root/build" -j "$(nproc)" --target tessel_foundation_demo
exec "$root/build/examples/foundation_demo/tessel_foundation_demo" "$@"
