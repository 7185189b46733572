#!/usr/bin/env bash
# The hot update example: packs version 1 and version 2 of a small game, makes the signed
# update from 1 to 2 (a script patch and the changed bundle), serves it on a free loopback
# port, runs version 1 — which checks, downloads, applies and restarts into version 2 in
# the same process — and runs the game once more to show version 2 booting on its own.
# Extra arguments go to `tessel update make` (e.g. --sign-key FILE).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/examples/update"
"$root/tools/setup.sh" build
cmake --build "$root/build" -j 3 --target tessel
tessel="$root/build/apps/tessel/tessel"

scratch=$(mktemp -d)
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$scratch"' EXIT

# Two game directories: scripts packed into gameres/script, the configuration, the bundle.
for version in 1 2; do
  game="$scratch/v$version"
  mkdir -p "$game/gameres/ui"
  "$tessel" pack --version "$version" "$here/v$version/scripts" "$game/gameres/script" >/dev/null
  cp "$here/v$version/assets/panel.ab" "$game/gameres/ui/panel.ab"
  python3 - "$game/gameres/resconfig.jz" "$version" <<'PY'
import gzip, json, sys
config = {"version": int(sys.argv[2]),
          "bundles": {"ui/panel": {"abName": "ui/panel.ab", "hash": "", "isPackage": True,
                                   "dependencies": []}}}
with gzip.open(sys.argv[1], "wt", encoding="utf-8") as f:
    json.dump(config, f)
PY
done

"$tessel" update make "$scratch/v1" "$scratch/v2" "$scratch/out" --patch "$@"

python3 "$here/server.py" "$scratch/out" 0 >"$scratch/port" 2>"$scratch/server.log" &
server=$!
for _ in $(seq 200); do
  [ -s "$scratch/port" ] && break
  sleep 0.05
done
[ -s "$scratch/port" ] || { echo "run.sh: the update server did not start" >&2; exit 1; }

echo "== version 1 runs and updates itself"
TESSEL_UPDATE_URL="http://127.0.0.1:$(cat "$scratch/port")/manifest.json" \
  "$tessel" run "$scratch/v1" --persistent "$scratch/data" --frames 180
echo "== the next launch"
"$tessel" run "$scratch/v1" --persistent "$scratch/data" --frames 10
