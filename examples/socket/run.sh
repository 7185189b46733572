#!/usr/bin/env bash
# Builds the socket example, starts the echo server on a free port, runs the Lua client
# with `tessel run` (extra arguments go to it), prints the lines in which the server
# read the client's messages and stops the server afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
"$root/tools/setup.sh" build
cmake --build "$root/build" -j "$(nproc)" --target tessel tessel_socket_example
server_log=$(mktemp)
"$root/build/examples/socket/tessel_socket_echo_server" 0 >"$server_log" &
server=$!
trap 'kill $server 2>/dev/null; rm -f "$server_log"' EXIT
until grep -q "listening on" "$server_log"; do sleep 0.1; done
port=$(sed -n 's/.*listening on 127.0.0.1:\([0-9]*\).*/\1/p' "$server_log")
TESSEL_ECHO_PORT=$port "$root/build/apps/tessel/tessel" run \
    "$root/build/examples/socket/socket-demo" "$@"
sed -n 's/^frame/echo server: frame/p' "$server_log"
