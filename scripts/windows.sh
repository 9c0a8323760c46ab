#!/usr/bin/env bash
# The station for 64-bit Windows, cross-built with MinGW-w64 and tested under Wine.
# Usage: scripts/windows.sh [--test] [--jobs N]
#   installs the cross compiler and Wine when missing (Debian packages), builds OpenSSL, SQLite and
#   GoogleTest for Windows from Debian's source packages when they are not cached yet, and builds the
#   station into build-windows/ (programs in build-windows/bin/). With --test it then runs the Windows
#   build's tests and the demo road under Wine, headless, in a private WINEPREFIX under build-windows/.
# The dependency builds are cached outside the checkout, one directory per package and version:
#   ${STATION_WINDOWS_DEPS:-$HOME/.cache/station-windows}/<package>-<version>/
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-windows  # the preset's binary directory
run_tests=0
jobs=$(nproc)
while [ $# -gt 0 ]; do
    case "$1" in
    --test) run_tests=1 ;;
    --jobs) jobs=$2; shift ;;
    -h | --help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

triple=x86_64-w64-mingw32
deps=${STATION_WINDOWS_DEPS:-$HOME/.cache/station-windows}
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
start=$SECONDS

# --- the cross compiler, Wine, and what building OpenSSL and SQLite's amalgamation needs on the host
packages=(g++-mingw-w64-x86-64-posix wine64 wine cmake ninja-build make perl tcl dpkg-dev xz-utils googletest libcli11-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
updated=0
apt_update() {
    [ $updated -eq 1 ] && return
    $sudo_cmd apt-get update -qq
    updated=1
}
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    apt_update
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# --- Debian's source packages: deb-src lines for deb.debian.org, added once
srcList=/etc/apt/sources.list.d/station-deb-src.sources
# (grep reads everything: with -q it would leave apt-cache a broken pipe, and pipefail a failure)
if ! apt-cache showsrc openssl 2>/dev/null | grep '^Version:' >/dev/null; then
    echo "adding deb-src lines for deb.debian.org ($srcList)"
    $sudo_cmd tee "$srcList" >/dev/null <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    updated=0
    apt_update
fi
installed=$SECONDS

# The versions of a source package the archive lists, newest first.
source_versions() {
    apt-cache showsrc "$1" | awk '/^Version:/ {print $2}' | sort -rV | uniq
}

# Fetches the newest version of a source package the mirror holds into $work (fresh) and unpacks it;
# prints "VERSION DIRECTORY". An index can name a version whose files have left the pool: the next
# older one is tried then.
fetch_source() {
    local pkg=$1 work=$2 v
    for v in $(source_versions "$pkg"); do
        rm -rf "$work" && mkdir -p "$work"
        if (cd "$work" && apt-get source -qq "$pkg=$v" >/dev/null 2>&1); then
            echo "$v $(find "$work" -mindepth 1 -maxdepth 1 -type d | head -1)"
            return 0
        fi
    done
    echo "windows.sh: no source of $pkg could be fetched" >&2
    return 1
}

# The cached build of a package (with SUFFIX after its version, when given), when one of any listed
# version is complete.
cached() {
    local pkg=$1 suffix=${2:-} v
    for v in $(source_versions "$pkg"); do
        [ -f "$deps/$pkg-$v$suffix/.done" ] && { echo "$deps/$pkg-$v$suffix"; return 0; }
    done
    return 1
}

# OpenSSL: the same library the Linux build signs and verifies with, so the signatures, the card's
# key file and the certificates are handled by one code path on both systems. Static, the libraries
# only (build_libs: no programs, manuals or tests), and without the algorithms and protocols the station never
# uses (it needs EC P-256, SHA-256, AES, PBKDF2 and scrypt for PKCS#8 keys, X.509), which keeps a cold
# build short on a small CI machine. The choice is part of the cache key, so a changed list builds
# afresh.
openssl_options=(no-shared no-tests no-module no-legacy no-engine no-dso
    no-aria no-bf no-blake2 no-camellia no-cast no-cmp no-cms no-comp no-ct no-des no-dsa no-ec2m
    no-gost no-idea no-md4 no-mdc2 no-ocb no-ocsp no-rc2 no-rc4 no-rc5 no-rmd160 no-seed no-siphash
    no-sm2 no-sm3 no-sm4 no-srp no-srtp no-ts no-whirlpool no-dtls no-psk)
openssl_key=$(printf '%s\n' "${openssl_options[@]}" | cksum | awk '{print $1}')
build_openssl() {
    local version prefix work src
    cached openssl "-$openssl_key" && return
    work=$deps/unpacked/openssl
    read -r version src < <(fetch_source openssl "$work") || return 1
    prefix=$deps/openssl-$version-$openssl_key
    echo "building OpenSSL $version for Windows into $prefix" >&2
    (cd "$src" && ./Configure mingw64 --cross-compile-prefix=$triple- --prefix="$prefix" --libdir=lib \
        "${openssl_options[@]}" >/dev/null &&
        make -s -j"$jobs" build_libs >/dev/null && make -s install_dev >/dev/null) >&2 || return 1
    rm -rf "$work"
    touch "$prefix/.done"
    echo "$prefix"
}

# SQLite: the amalgamation made from Debian's source tree with the host's tclsh, compiled for
# Windows as a static library with a CMake package of its own.
build_sqlite() {
    local version prefix work src
    cached sqlite3 && return
    work=$deps/unpacked/sqlite3
    read -r version src < <(fetch_source sqlite3 "$work") || return 1
    prefix=$deps/sqlite3-$version
    echo "building SQLite $version for Windows into $prefix" >&2
    (cd "$src" && mkdir -p host && cd host && ../configure --disable-tcl >/dev/null &&
        make -s sqlite3.c >/dev/null) >&2 || return 1
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$src/host/sqlite3.h" "$src/host/sqlite3ext.h" "$prefix/include/"
    (cd "$work" && $triple-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION \
        -c "$src/host/sqlite3.c" -o sqlite3.o && $triple-ar rcs "$prefix/lib/libsqlite3.a" sqlite3.o) >&2 || return 1
    rm -rf "$work"
    touch "$prefix/.done"
    echo "$prefix"
}

# GoogleTest from Debian's googletest package (its sources in /usr/src/googletest).
build_gtest() {
    local version prefix
    version=$(dpkg-query -W -f='${Version}' googletest)
    prefix=$deps/googletest-$version
    [ -f "$prefix/.done" ] && { echo "$prefix"; return; }
    echo "building GoogleTest $version for Windows into $prefix" >&2
    cmake -S /usr/src/googletest -B "$deps/unpacked/googletest" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -Dgtest_disable_pthreads=OFF >/dev/null || return 1
    cmake --build "$deps/unpacked/googletest" -j"$jobs" >/dev/null || return 1
    cmake --install "$deps/unpacked/googletest" >/dev/null || return 1
    rm -rf "$deps/unpacked/googletest"
    touch "$prefix/.done"
    echo "$prefix"
}

mkdir -p "$deps"
# SQLite's amalgamation is one compiler run on one core: it goes beside OpenSSL's jobs
sqlite_out=$(mktemp)
build_sqlite >"$sqlite_out" &
sqlite_job=$!
openssl_prefix=$(build_openssl) || exit 1
wait $sqlite_job || { echo "windows.sh: SQLite was not built" >&2; exit 1; }
sqlite_prefix=$(cat "$sqlite_out")
rm -f "$sqlite_out"
gtest_prefix=$(build_gtest) || exit 1
depsBuilt=$SECONDS

# --- the station; gtest_discover_tests lists the tests when ctest runs, so the build needs no Wine
prefixes="$openssl_prefix;$sqlite_prefix;$gtest_prefix"
# CMake keeps what it found (OpenSSL's and SQLite's headers and libraries) in its cache: against other
# builds of the dependencies (a new version, other options) everything is found afresh, so an old
# one is never mixed in
stamp=$build/windows-deps.txt  # the dependencies of the last configuration that went through
if [ -f "$build/CMakeCache.txt" ] && [ "$(cat "$stamp" 2>/dev/null)" != "$prefixes" ]; then
    rm -f "$build/CMakeCache.txt" "$stamp"
fi
cmake -S . -B "$build" --preset windows "-DSTATION_WINDOWS_PREFIX=$prefixes" >/dev/null
echo "$prefixes" >"$stamp"
cmake --build "$build" -j"$jobs"
built=$SECONDS
echo "windows: install $((installed - start)) s, dependencies $((depsBuilt - installed)) s, build $((built - depsBuilt)) s"

[ $run_tests -eq 1 ] || exit 0

# --- tests under Wine, headless, in a prefix of the build's own, with the ANSI code page of a
# Chinese Windows (936)
export WINEPREFIX=$root/$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
chinese=(env LC_ALL=zh_CN.UTF-8)  # for Wine only; the host need not have that locale
# Wine's own processes (the wineserver; services.exe and the others wineboot starts) are started here,
# once, with nothing of the tests on their standard streams, and live until the end. Started on
# demand by a test instead, they would inherit that test's output pipe and hold it open as long as
# the wineserver lives, and ctest would wait for it until the test's timeout.
wineserver -k >/dev/null 2>&1 || true  # one left over from an interrupted run of this prefix
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # a fresh prefix: made once, its server gone again before the persistent one starts
    wineboot --init </dev/null >/dev/null 2>&1 || true
    wineserver -w
fi
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot </dev/null >/dev/null 2>&1 || true
status=0
ctest --test-dir "$build" --output-on-failure -j"$jobs" --timeout 120 || status=1
tested=$SECONDS
echo "windows tests: $((tested - built)) s"

# --- the demo road under Wine: a fresh demo home, then send, the data centre once, receive
demo=$build/demo-road
rm -rf "$demo"
road() {  # runs "stationctl ARGS..." in the demo home through its station.cmd; GBK shown as UTF-8
    local rc=0
    (cd "$demo" && "${chinese[@]}" wine cmd /c station.cmd stationctl "$@") >"$build/road.out" 2>&1 || rc=$?
    iconv -f GBK -t UTF-8 -c <"$build/road.out"
    return $rc
}
if "${chinese[@]}" wine "$build/bin/stationctl.exe" demo init "Z:$root/$demo" >"$build/demo-road.log" 2>&1; then
    echo "--- demo road under Wine: send"
    road send || true  # exit 1: the demo's faulty manifest is a fault found
    echo "--- peer --once"
    road peer --once || status=1
    echo "--- receive"
    road receive || status=1
    for prefix in PTRCV PTAUD CTRCV; do
        echo "$prefix: $(find "$demo/download" -maxdepth 1 -name "$prefix*" | wc -l) receipt files"
    done
    [ -n "$(find "$demo/download" -maxdepth 1 -name 'PT*' | head -1)" ] || { echo "no receipts delivered"; status=1; }
else
    echo "demo init failed under Wine:"; cat "$build/demo-road.log"; status=1
fi
echo "windows demo road: $((SECONDS - tested)) s"
[ $status -eq 0 ] && echo "windows: all passed" || echo "windows: FAILED"
exit $status
