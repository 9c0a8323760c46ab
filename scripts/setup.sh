#!/usr/bin/env bash
# Installs what the build needs (Debian 12 packages) when it is missing, then configures and builds.
# Usage: scripts/setup.sh [BUILD_DIR] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true

packages=(g++ cmake ninja-build pkg-config libssl-dev openssl libsqlite3-dev sqlite3 libgtest-dev libgmock-dev
          libbenchmark-dev qt6-base-dev fonts-wqy-zenhei libp11-kit-dev softhsm2 opensc strace python3 libcli11-dev
          clang-format dpkg-dev file lintian clang libclang-rt-14-dev)  # clang-format: the test command checks the sources; dpkg-shlibdeps and file: cpack -G DEB computes the packages' dependencies; lintian checks them; clang and its runtimes (libFuzzer, the sanitizers): the test command builds and runs the fuzz targets
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm fetches IBM's MQI header for the conformance test; a Node.js that brings its own npm is enough.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B "$build" -G Ninja "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"
