#!/usr/bin/env bash
# Installs the Debian packages the project needs (when missing) and configures
# a build directory. Usage: tools/setup.sh [BUILD_DIR] [CMake options...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ cmake ninja-build ccache pkg-config clang-format clang-14 libclang-rt-14-dev
  libluajit-5.1-dev lua-cjson-dev lua-lpeg-dev lua-socket-dev lua-check
  liblz4-dev libdeflate-dev zlib1g-dev libssl-dev nlohmann-json3-dev
  libasio-dev libcurl4-openssl-dev libcpp-httplib-dev libstb-dev libcli11-dev libprotobuf-dev
  protobuf-compiler
  libgtest-dev libgmock-dev libbenchmark-dev libvorbis-dev
  fonts-dejavu-core libsdl2-dev xauth xvfb
  openjdk-17-jdk-headless
  lua-busted lua-filesystem-dev lua-system-dev lua-term-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  echo "setup: installing ${missing[*]}" >&2
  if ! $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"; then
    $sudo_cmd apt-get update
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
  fi
fi

build=${1:-build}
[ $# -gt 0 ] && shift
cmake -S "$root" -B "$root/$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null

# The debug adapter test client for the debugger's tests (test tooling only); without npm
# or the network those tests are skipped.
if command -v npm >/dev/null 2>&1; then
  npm install --silent --no-audit --no-fund --prefix "$root/$build/dap-node" \
    @vscode/debugadapter-testsupport@1.68.0 >/dev/null 2>&1 ||
    echo "setup: npm could not install @vscode/debugadapter-testsupport; its test is skipped" >&2
fi
