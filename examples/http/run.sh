#!/usr/bin/env bash
# Builds Tessel and the HTTP example, starts the example's server on a free loopback
# port, runs the game against it with `tessel run` at real-time pacing and stops the
# server afterwards. Extra arguments go to `tessel run`.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/tools/setup.sh" build
cmake --build "$root/build" -j 3 --target tessel tessel_example_http

scratch=$(mktemp -d)
"$root/build/examples/http/tessel_example_http_server" --port-file "$scratch/port" &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$scratch"' EXIT
for _ in $(seq 200); do
  [ -s "$scratch/port" ] && break
  sleep 0.05
done
[ -s "$scratch/port" ] || { echo "run.sh: the example server did not start" >&2; exit 1; }

TESSEL_EXAMPLE_SERVER="http://127.0.0.1:$(cat "$scratch/port")" \
  "$root/build/apps/tessel/tessel" run "$root/build/examples/http/http-demo" --frames 3000 "$@"
