#!/usr/bin/env bash
# Checks Tessel as an installed library: installs BUILD_DIR to a temporary prefix, builds
# examples/embed out of tree against that package and runs it (its own scripts, then the
# example game through the launcher when BUILD_DIR has built it). First it checks that
# every code block of docs/embedding.md is the marked region of examples/embed it names.
# Usage: tools/check-embed.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

# A block in the guide is introduced by `<!-- from FILE#REGION -->` (FILE below
# examples/embed); the region lies between the lines `[doc:REGION]` and `[/doc:REGION]`
# of FILE (in that file's comment syntax) and is compared without its common indent.
region() {
    awk -v name="$2" '
        index($0, "[/doc:" name "]") { inside = 0 }
        inside { lines[n++] = $0 }
        index($0, "[doc:" name "]") { inside = 1; found = 1 }
        END {
            if (!found) exit 1
            indent = -1
            for (i = 0; i < n; i++)
                if (lines[i] ~ /[^ ]/ && match(lines[i], /^ */) && (indent < 0 || RLENGTH < indent))
                    indent = RLENGTH
            for (i = 0; i < n; i++) print substr(lines[i], indent + 1)
        }' "$1"
}

check_docs() {
    local doc=$root/docs/embedding.md status=0 blocks=0 ref file name
    while IFS= read -r ref; do
        file=${ref%%#*}
        name=${ref#*#}
        blocks=$((blocks + 1))
        local expected actual
        if ! expected=$(region "$root/examples/embed/$file" "$name"); then
            echo "check-embed: docs/embedding.md names $ref, which examples/embed does not mark" >&2
            status=1
            continue
        fi
        actual=$(awk -v ref="<!-- from $ref -->" '
            $0 == ref { wait = 1; next }
            wait && /^```/ { if (inside) exit; inside = 1; next }
            inside { print }' "$doc")
        if [ "$expected" != "$actual" ]; then
            echo "check-embed: the block of $ref in docs/embedding.md differs from the source:" >&2
            diff <(echo "$expected") <(echo "$actual") >&2 || true
            status=1
        fi
    done < <(sed -n 's/^<!-- from \(.*\) -->$/\1/p' "$doc")
    if [ "$blocks" -eq 0 ] || [ "$(grep -c '^```' "$doc")" -ne $((blocks * 2)) ]; then
        echo "check-embed: every code block of docs/embedding.md must come from examples/embed" >&2
        status=1
    fi
    return $status
}

check_docs

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$root/examples/embed" -B "$work/embed" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} >/dev/null
cmake --build "$work/embed" -j "${CHECK_EMBED_JOBS:-3}"
"$work/embed/tessel_embed"
game=$build/examples/game/strike-demo
if [ -f "$game/gameres/script" ]; then
    "$work/embed/tessel_embed" --game "$game" >/dev/null 2>&1 || {
        echo "check-embed: the example game did not run through the embedding host" >&2
        exit 1
    }
fi
echo "check-embed: the installed package builds and runs examples/embed"
