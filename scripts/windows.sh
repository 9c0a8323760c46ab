#!/usr/bin/env bash
# The station for 64-bit Windows, cross-built with MinGW-w64 and tested under Wine.
# Usage: scripts/windows.sh [--test] [--jobs N]
#   installs the cross compiler, Wine, NSIS and Xvfb when missing (Debian packages), builds OpenSSL,
#   SQLite, GoogleTest and Qt 6 for Windows from Debian's source packages when they are not cached yet,
#   and builds the station and its console into build-windows/ (programs in build-windows/bin/, what a
#   Windows machine needs in build-windows/deploy/, the installer build-windows/station-setup-VERSION.exe).
#   With --test it then runs the Windows build's tests and the demo road under Wine in a private
#   WINEPREFIX under build-windows/, saves a picture of the console's main window on a virtual display
#   (build-windows/console.png), and installs and uninstalls the installer silently.
# The dependency builds are cached outside the checkout, one directory per package and version:
#   ${STATION_WINDOWS_DEPS:-$HOME/.cache/station-windows}/<package>-<version>/
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build-windows  # the preset's binary directory
run_tests=0
jobs=$(nproc)
args=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
    --test) run_tests=1 ;;
    --jobs) jobs=$2; shift ;;
    -h | --help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "windows.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
    esac
    shift
done

# A test run runs with the address space laid out without randomisation (setarch -R), which every
# process it starts inherits, Wine's among them. Debian's wine64 comes without Wine's preloader, the
# program that keeps the low addresses Wine needs free before anything else is loaded: with a
# randomised layout, now and then something already lies where Wine maps the system's shared page
# (0x7ffe0000) and that Wine process dies before it runs ("failed to map the shared user data",
# silent under WINEDEBUG=-all): a test failed in 0.00 s with no output, or a program a test started
# was "not recognised" by cmd (9009).
if [ $run_tests -eq 1 ] && [ "${STATION_FIXED_LAYOUT:-}" != 1 ]; then
    if setarch "$(uname -m)" -R true 2>/dev/null; then
        export STATION_FIXED_LAYOUT=1
        exec setarch "$(uname -m)" -R "$root/scripts/windows.sh" "${args[@]}"
    fi
    echo "windows.sh: setarch -R is refused here; a Wine process may now and then fail to start" >&2
fi

triple=x86_64-w64-mingw32
deps=${STATION_WINDOWS_DEPS:-$HOME/.cache/station-windows}
sudo_cmd=""
[ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
start=$SECONDS

# --- the cross compiler, Wine, and what building OpenSSL and SQLite's amalgamation needs on the host
# (Qt's cross build runs the host's own Qt tools: moc, rcc and uic from qt6-base-dev-tools)
packages=(g++-mingw-w64-x86-64-posix wine64 wine cmake ninja-build make perl tcl dpkg-dev xz-utils googletest
    libcli11-dev libp11-kit-dev qt6-base-dev qt6-base-dev-tools ccache nsis xvfb x11-utils x11-apps netpbm
    fonts-wqy-microhei)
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

# Qt 6 for the console: Debian's qt6-base source cross-built as shared libraries, Core, Gui, Widgets,
# Test and the windows platform plugin; none of the modules the console does not use (network, SQL,
# XML, printing, concurrent, D-Bus, OpenGL). Debian's source drops src/3rdparty/wintab (so no tablet
# events); qwindows.dll does not link with Direct2D or DirectWrite 3 in MinGW's headers. The
# third-party libraries are Qt's bundled ones, so nothing else needs building for Windows. The options
# are part of the cache key; ccache keeps the objects under the cache too, so a build after a change
# of options recompiles only what the change touched.
qt_options=(-release -shared -nomake examples -nomake tests -no-opengl -no-dbus -no-icu -no-feature-sql
    -no-feature-network -no-feature-xml -no-feature-printsupport -no-feature-concurrent
    -no-feature-tabletevent -no-feature-direct2d -no-feature-directwrite3
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion)
qt_key=$(printf '%s\n' "${qt_options[@]}" | cksum | awk '{print $1}')
build_qt() {
    local version prefix work src
    cached qt6-base "-$qt_key" && return
    work=$deps/unpacked/qt6-base
    read -r version src < <(fetch_source qt6-base "$work") || return 1
    prefix=$deps/qt6-base-$version-$qt_key
    echo "building Qt $version for Windows into $prefix" >&2
    mkdir -p "$work/build"
    (cd "$work/build" && CCACHE_DIR=$deps/ccache CCACHE_BASEDIR=$work \
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \
        "$src/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr "${qt_options[@]}" -- \
        -G Ninja -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache >configure.log 2>&1 ||
        { tail -40 configure.log; exit 1; }) >&2 || return 1
    (cd "$work/build" && CCACHE_DIR=$deps/ccache CCACHE_BASEDIR=$work \
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime \
        cmake --build . --parallel "$jobs" >build.log 2>&1 || { tail -40 build.log; exit 1; }
        cmake --install . >/dev/null) >&2 || return 1
    rm -rf "$work"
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
qt_prefix=$(build_qt) || exit 1
depsBuilt=$SECONDS

# --- the station; gtest_discover_tests lists the tests when ctest runs, so the build needs no Wine
prefixes="$openssl_prefix;$sqlite_prefix;$gtest_prefix;$qt_prefix"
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
# deploy/ (what runs on a Windows machine as it stands) and station-setup-VERSION.exe
cmake --build "$build" --target installer >"$build/installer.log" 2>&1 || { tail -20 "$build/installer.log"; exit 1; }
echo "windows: $(ls "$build"/station-setup-*.exe) and $build/deploy/"
built=$SECONDS
echo "windows: install $((installed - start)) s, dependencies $((depsBuilt - installed)) s, build $((built - depsBuilt)) s"

[ $run_tests -eq 1 ] || exit 0

# --- tests under Wine, headless, in a prefix of the build's own, with the ANSI code page of a
# Chinese Windows (936)
export WINEPREFIX=$root/$build/wineprefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY  # the virtual display below, or none
chinese=(env LC_ALL=zh_CN.UTF-8)  # for Wine only; the host need not have that locale
# Wine's own processes (the wineserver; services.exe and the others wineboot starts) are started here,
# once, with nothing of the tests on their standard streams, and live until the end. Started on
# demand by a test instead, they would inherit that test's output pipe and hold it open as long as
# the wineserver lives, and ctest would wait for it until the test's timeout.
# A virtual display (Xvfb) for Wine from its first process on: Wine's desktop process, which every
# window of the prefix goes through, takes the display of the process that starts it and keeps it,
# so it must not be started without one (then no console ever shows a window on the display).
xvfb_pid=""
stop_display() { [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true; }
trap 'wineserver -k >/dev/null 2>&1 || true; stop_display' EXIT
start_display() {  # a free display number from Xvfb itself
    local fd_file
    fd_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    xvfb_pid=$!
    until [ -s "$fd_file" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; do sleep 0.2; done
    [ -s "$fd_file" ] || { echo "Xvfb did not start"; rm -f "$fd_file"; return 1; }
    export DISPLAY=:$(cat "$fd_file")
    rm -f "$fd_file"
}
display_ok=1
start_display || display_ok=0
wineserver -k >/dev/null 2>&1 || true  # one left over from an interrupted run of this prefix
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    # a fresh prefix: made once, its server gone again before the persistent one starts
    wineboot --init </dev/null >/dev/null 2>&1 || true
    wineserver -w
fi
wineserver -p </dev/null >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true; stop_display' EXIT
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
roaded=$SECONDS

# Waits (at most 180 s: a fresh prefix sets up its desktop first) for a top-level window whose title
# starts with HarvoComMQPutGet to be drawn, and saves it as PNG: drawn when the picture holds more than
# a few colours (a window just mapped is one colour until it paints).
shoot_console() {
    local png=$1 deadline=$((SECONDS + 180)) id colours
    while [ $SECONDS -lt $deadline ]; do
        id=$(xwininfo -root -tree 2>/dev/null | awk '/"HarvoComMQPutGet/ {print $1; exit}')
        if [ -n "$id" ] && xwd -silent -id "$id" 2>/dev/null | xwdtopnm 2>/dev/null >"$png.ppm"; then
            colours=$(ppmhist -noheader "$png.ppm" 2>/dev/null | wc -l)
            if [ "$colours" -gt 8 ]; then
                pnmtopng "$png.ppm" >"$png" 2>/dev/null
                rm -f "$png.ppm"
                echo "console window $id ($colours colours) saved as $png"
                return 0
            fi
        fi
        sleep 1
    done
    rm -f "$png.ppm"
    echo "no console window (title HarvoComMQPutGet...) appeared within 180 s; the windows there:"
    xwininfo -root -tree 2>/dev/null | grep -a '^ *0x[0-9a-f]* "' | head -20
    # what the screen showed instead
    xwd -silent -root 2>/dev/null | xwdtopnm 2>/dev/null | pnmtopng >"${png%.png}-failed.png" 2>/dev/null &&
        echo "the screen: ${png%.png}-failed.png"
    return 1
}
# Starts the console of HOME (a demo home) through its station.cmd, shoots it into PNG, and ends it.
# "station.exe" in full: a bare "station" would be station.cmd itself, found first in the home.
console_in() {
    local home=$1 png=$2 rc=0
    (cd "$home" && "${chinese[@]}" wine cmd /c station.cmd station.exe) >"$build/console.out" 2>&1 &
    local started=$!
    shoot_console "$png" || rc=1
    wine taskkill /F /IM station.exe >/dev/null 2>&1 || true
    # the console and its cmd gone, and its window, so that the next console's picture cannot be
    # this one's
    local deadline=$((SECONDS + 60))
    while { kill -0 "$started" 2>/dev/null || xwininfo -root -tree 2>/dev/null | grep -q '"HarvoComMQPutGet'; } &&
        [ $SECONDS -lt $deadline ]; do
        sleep 0.5
    done
    if kill -0 "$started" 2>/dev/null; then
        echo "the console did not end within 60 s of taskkill"
        kill "$started" 2>/dev/null || true
        rc=1
    fi
    wait "$started" 2>/dev/null || true
    return $rc
}
# --- the console in the demo home: its main window found by its title and saved as a picture once
# it is drawn. No window is a failure.
if [ $display_ok -eq 1 ]; then
    echo "--- the console on $DISPLAY"
    console_in "$demo" "$build/console.png" || status=1
else
    status=1
fi
shot=$SECONDS
echo "windows console picture: $((shot - roaded)) s"

# --- the installer, silent: installed into a folder of the build, the programs run from there, the
# installed console shows its window; uninstalled, the programs are gone and the homes are kept.
version=$(awk -F= '/^CMAKE_PROJECT_VERSION:/ {print $2}' "$build/CMakeCache.txt")
setup=$build/station-setup-$version.exe
target=$root/$build/installed
rm -rf "$target" "$build/installed-home"
installed() {  # the installed files the uninstaller must remove
    for f in bin/stationctl.exe bin/station.exe bin/Qt6Core.dll bin/platforms/qwindows.dll bin/mqstandin.dll \
        share/station/demo uninstall.exe; do
        if [ -e "$target/$f" ]; then echo "$f"; fi
    done
}
echo "--- installer $setup"
if [ ! -f "$setup" ]; then
    echo "no installer was built"; status=1
elif ! wine "$setup" /S "/D=$(winepath -w "$target")" >"$build/setup.log" 2>&1; then
    echo "the silent install failed:"; cat "$build/setup.log"; status=1
elif [ "$(installed | wc -l)" -ne 7 ]; then
    echo "installed, but missing: $(printf '%s\n' bin/stationctl.exe bin/station.exe bin/Qt6Core.dll \
        bin/platforms/qwindows.dll bin/mqstandin.dll share/station/demo uninstall.exe | grep -vxF -f <(installed))"
    status=1
else
    echo "installed into $target"
    if wine "$target/bin/stationctl.exe" --help >"$build/installed-help.txt" 2>&1 &&
        grep -q "^usage: stationctl COMMAND" "$build/installed-help.txt"; then
        echo "installed stationctl.exe --help: ok"
    else
        echo "installed stationctl.exe --help failed:"; cat "$build/installed-help.txt"; status=1
    fi
    # a home made by the installed programs, and one in the program folder (the console's own home)
    "${chinese[@]}" wine "$target/bin/stationctl.exe" demo init "Z:$root/$build/installed-home" \
        >"$build/installed-home.log" 2>&1 || { echo "demo init of the installed programs failed"; status=1; }
    mkdir -p "$target/bin/config" && echo "kept" >"$target/bin/config/kept.ini"
    console_in "$build/installed-home" "$build/console-installed.png" || status=1
    # The uninstaller copies itself away and returns at once: its work is done when its own file is gone.
    wine "$target/uninstall.exe" /S >"$build/uninstall.log" 2>&1 || true
    deadline=$((SECONDS + 120))
    while [ -e "$target/uninstall.exe" ] && [ $SECONDS -lt $deadline ]; do sleep 1; done
    left=$(installed)
    if [ -n "$left" ]; then
        echo "the uninstall left: $left"; status=1
    elif [ ! -f "$target/bin/config/kept.ini" ] || [ ! -f "$build/installed-home/config/config.ini" ]; then
        echo "the uninstall removed a home's data"; status=1
    else
        echo "uninstalled: programs removed, homes kept"
    fi
fi
echo "windows installer: $((SECONDS - shot)) s"
[ $status -eq 0 ] && echo "windows: all passed" || echo "windows: FAILED"
exit $status
