#!/usr/bin/env bash
# Builds the Debian packages (station, and station-console with GUI=ON), checks them with lintian,
# unpacks them into an empty root (dpkg -x: no container here, and the
# maintainer scripts are not run), checks their dependencies and the unit (systemd-analyze verify), and
# goes the road once with the installed programs and their installed data only: a demo home from the
# installed templates, a send pass, the data-centre stand-in, a receive pass, stationctl status.
# Usage: tests/package/package-test.sh [BUILD_DIR]   (default build-package; GUI=ON adds the console)
set -euo pipefail
cd "$(dirname "$0")/../.."
src=$PWD
build=${1:-build-package}
start=$SECONDS

fail() { echo "package test: FAILED: $*" >&2; exit 1; }

missing=()
command -v systemd-analyze >/dev/null || missing+=(systemd)
command -v lintian >/dev/null || missing+=(lintian)
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""; [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_INSTALL_PREFIX=/usr -DSTATION_BUILD_TESTS=OFF -DSTATION_BUILD_BENCH=OFF \
      -DSTATION_BUILD_GUI="${GUI:-OFF}" >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}" >/dev/null
rm -f "$build"/station_*.deb "$build"/station-console_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack"
deb=$(ls "$build"/station_*.deb)
console_deb=$(ls "$build"/station-console_*.deb 2>/dev/null || true)
[ "${GUI:-OFF}" = OFF ] || [ -n "$console_deb" ] || fail "GUI=ON but no station-console package"
built=$SECONDS
echo "packages: $deb $console_deb ($((built - start)) s to build)"

# Debian's policy as lintian checks it: no error, no warning (an info tag is a suggestion)
lintian --info --fail-on error,warning "$deb" $console_deb >"$build/lintian.txt" 2>&1 ||
    { cat "$build/lintian.txt"; fail "lintian"; }
grep -E '^[EW]: ' "$build/lintian.txt" && fail "lintian warned"
echo "lintian: no error, no warning"
# the changelog's last entry is the version packaged
version=$(dpkg-deb -f "$deb" Version)
[ "$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)" = "$version" ] ||
    fail "packaging/debian/changelog has no entry for $version"

# dependencies from dpkg-shlibdeps, and adduser for the postinst; a server's package pulls in no Qt
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for p in libc6 libstdc++6 libssl3 libsqlite3-0 adduser; do
    [[ ",$depends," == *"$p"* ]] || fail "Depends lacks $p"
done
[[ "$depends" != *qt6* ]] || fail "station depends on Qt"
if grep -q ' ./usr/bin/station$' <(dpkg-deb -c "$deb"); then fail "station ships the console"; fi
if [ -n "$console_deb" ]; then
    console_depends=$(dpkg-deb -f "$console_deb" Depends)
    echo "station-console Depends: $console_depends"
    for p in "station (= $version)" libqt6widgets6; do
        [[ "$console_depends" == *"$p"* ]] || fail "station-console's Depends lacks $p"
    done
    console_files=$(dpkg-deb -c "$console_deb")
    for f in ./usr/bin/station ./usr/share/applications/station.desktop ./usr/share/man/man1/station.1.gz \
             ./usr/share/doc/station-console/copyright; do
        grep -q " $f\$" <<<"$console_files" || fail "station-console has no $f"
    done
fi
dpkg-deb -e "$deb" "$build/control.d" 2>/dev/null || { rm -rf "$build/control.d"; dpkg-deb -e "$deb" "$build/control.d"; }
for s in postinst prerm postrm; do
    [ -x "$build/control.d/$s" ] || fail "no executable $s in the package"
    sh -n "$build/control.d/$s" || fail "$s is not a valid shell script"
done
# the postinst with the system's commands stood in for, each noting how it was called
stubs=$(mktemp -d "${TMPDIR:-/tmp}/station-stubs.XXXXXX")
for c in adduser install systemctl deb-systemd-invoke deb-systemd-helper; do printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$c" "$stubs" >"$stubs/$c"; done
printf '#!/bin/sh\n[ -n "$STUB_USER_EXISTS" ]\n' >"$stubs/getent"
chmod +x "$stubs"/*
PATH="$stubs:$PATH" sh "$build/control.d/postinst" configure || fail "postinst configure"
grep -qx "adduser --quiet --system --group --no-create-home --home /var/lib/station station" "$stubs/calls" ||
    { cat "$stubs/calls"; fail "postinst does not make the system user station"; }
rm -f "$stubs/calls"
STUB_USER_EXISTS=1 PATH="$stubs:$PATH" sh "$build/control.d/postinst" configure || fail "postinst configure again"
if grep -q adduser "$stubs/calls" 2>/dev/null; then fail "postinst makes the user a second time"; fi
rm -rf "$stubs"
rm -rf "$build/control.d"

root=$(mktemp -d "${TMPDIR:-/tmp}/station-root.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || gcc -print-multiarch)
for f in usr/bin/stationctl "usr/lib/$multiarch/station/libmqstandin.so" "usr/lib/$multiarch/station/mqbin/strmqm" \
         usr/share/station/demo/config/config.ini usr/share/doc/station/formats.md \
         usr/share/man/man1/stationctl.1.gz "usr/lib/systemd/system/station@.service" \
         usr/share/doc/station/copyright usr/share/doc/station/changelog.gz usr/share/doc/station/examples/NAME.env; do
    [ -e "$root/$f" ] || fail "the package has no $f"
done
# modes as the tree has them: mqsetup copies the demo's environment helper and runs it
[ -x "$root/usr/share/station/demo/config/HarvoSetEnv.exe" ] || fail "HarvoSetEnv.exe lost its x bit"
[ "$(readlink "$root/usr/lib/$multiarch/station/mqbin/strmqm")" = ../mqstandin ] || fail "mqbin links"
# outside programs look numCheck and dateCheck up in the station's executables: stripping keeps them
[ "$(nm -D --defined-only "$root/usr/bin/stationctl" | grep -cE ' (numCheck|dateCheck)$')" -eq 2 ] ||
    fail "the installed stationctl does not export numCheck and dateCheck"

# the unit, as systemd reads it from the unpacked root
unit="$root/usr/lib/systemd/system/station@.service"
verify_dir=$(mktemp -d "${TMPDIR:-/tmp}/station-unit.XXXXXX")
sed "s|/usr/bin/stationctl|$root/usr/bin/stationctl|" "$unit" >"$verify_dir/station@.service"
ln -s "station@.service" "$verify_dir/station@demo.service"
(cd "$verify_dir" && SYSTEMD_LOG_LEVEL=notice systemd-analyze verify --man=no "$verify_dir/station@demo.service") \
    >"$verify_dir/verify.txt" 2>&1 || { cat "$verify_dir/verify.txt"; fail "systemd-analyze verify"; }
if [ -s "$verify_dir/verify.txt" ]; then cat "$verify_dir/verify.txt"; fail "systemd-analyze verify warned"; fi
echo "systemd-analyze verify: clean"
rm -rf "$verify_dir"

# the road with the installed programs: nothing of the build or source tree on any path
home="$root/var/lib/station/demo"
env -i PATH=/usr/bin:/bin HOME="$root" "$root/usr/bin/stationctl" demo init "$home" >"$root/init.txt" 2>&1 ||
    { cat "$root/init.txt"; fail "demo init from the installed templates"; }
grep -q "$root/usr/lib/$multiarch/station/libmqstandin.so" "$home/station.env" || fail "station.env names the installed stand-in"
if grep -q "$src" "$home/station.env"; then fail "station.env names the source or build tree"; fi
road() { env -i PATH=/usr/bin:/bin HOME="$root" sh -c 'cd "$1" && shift && . ./station.env && exec stationctl "$@"' road "$home" "$@"; }
road send >"$root/send.txt" 2>&1 || [ $? -eq 1 ] || { cat "$root/send.txt"; fail "send"; }
grep -q "4个文件上载成功，1个文件失败" "$root/send.txt" || { cat "$root/send.txt"; fail "send: not the four samples out"; }
[ "$(env -i PATH=/usr/bin:/bin sh -c ". '$home/station.env' && command -v stationctl")" -ef "$root/usr/bin/stationctl" ] ||
    fail "station.env puts the installed stationctl on PATH"
road peer --once >"$root/peer.txt" 2>&1 || { cat "$root/peer.txt"; fail "peer"; }
road receive >"$root/receive.txt" 2>&1 || { cat "$root/receive.txt"; fail "receive"; }
grep -q "收到20条回执消息，保存20条" "$root/receive.txt" || { cat "$root/receive.txt"; fail "receive: not 20 receipts"; }
ls "$home"/download/PTRCV* >/dev/null || fail "no receipt delivered"

set +e
road status --json >"$root/status.txt" 2>&1
code=$?
set -e
cat "$root/status.txt"
[ $code -eq 1 ] || fail "status: exit $code, expected 1 (WARNING: the faulty sample manifest)"
grep -q '"state":"WARNING"' "$root/status.txt" || fail "status: not WARNING"
grep -q '"receive":{"expected":true,"running":false,"holder":"","last":{"result":"ok"' "$root/status.txt" ||
    fail "status: the receive pass not ok"

# stationctl run as the unit runs it: its Environment= lines (the home of station@demo in the root),
# the MQ library by default from the installed helpers, nothing of station.env; stopped by SIGTERM
unit_env=()
while IFS= read -r line; do
    unit_env+=("$(printf '%s' "${line#Environment=}" | sed "s|%i|demo|g; s|/var/lib/station|$root/var/lib/station|g")")
done < <(grep '^Environment=' "$unit")
[ ${#unit_env[@]} -ge 4 ] || fail "the unit sets no environment"
rm -f "$home/run/send.last" "$home/run/receive.last"
cp "$root/usr/share/station/demo/upload/DEMO0001.trn" "$home/upload/LATE0001.trn"
(cd "$home" && exec env -i PATH=/usr/bin:/bin "${unit_env[@]}" "$root/usr/bin/stationctl" run) >"$root/run.txt" 2>&1 &
run_pid=$!
for _ in $(seq 1200); do
    [ -s "$home/run/receive.last" ] && [ -s "$home/run/send.last" ] && break
    kill -0 $run_pid 2>/dev/null || break
    sleep 0.1
done
kill -TERM $run_pid 2>/dev/null || true
set +e; wait $run_pid; code=$?; set -e
[ $code -eq 0 ] || { cat "$root/run.txt"; fail "stationctl run with the unit's environment: exit $code"; }
grep -q '^result=ok ' "$home/run/send.last" || { cat "$root/run.txt" "$home/run/send.last"; fail "run: the send pass"; }
grep -q '^result=ok ' "$home/run/receive.last" || { cat "$root/run.txt"; fail "run: the receive pass"; }
grep -q "LATE0001.TRN: 上载成功" "$root/run.txt" || { cat "$root/run.txt"; fail "run: the flat file not sent"; }

# A home whose card is a SoftHSM2 token, under the unit's environment: without SOFTHSM2_CONF the
# module finds no token and nothing is signed; with it in /etc/station/NAME.env (read as systemd's
# EnvironmentFile= reads it) the road goes through.
if [ -e /usr/lib/softhsm/libsofthsm2.so ]; then
    hsm="$root/var/lib/station/hsm"
    env -i PATH=/usr/bin:/bin HOME="$root" "$root/usr/bin/stationctl" demo init "$hsm" --card softhsm \
        >"$root/hsm-init.txt" 2>&1 || { cat "$root/hsm-init.txt"; fail "demo init --card softhsm"; }
    conf=$(sed -n "s|^export SOFTHSM2_CONF=||p" "$hsm/station.env" | tr -d "'")
    [ -n "$conf" ] || fail "the softhsm home's station.env names no SOFTHSM2_CONF"
    service_env() {  # the unit's Environment= lines for the home $1, then its EnvironmentFile=
        grep '^Environment=' "$unit" | sed "s|^Environment=||; s|%i|$1|g; s|/var/lib/station|$root/var/lib/station|g"
        [ ! -f "$root/etc/station/$1.env" ] || grep -v '^[[:space:]]*[#;]' "$root/etc/station/$1.env" | grep '='
    }
    as_service() {  # as_service NAME stationctl-args...
        local name=$1; shift
        local vars=()
        while IFS= read -r line; do vars+=("$line"); done < <(service_env "$name")
        (cd "$root/var/lib/station/$name" && exec env -i PATH=/usr/bin:/bin "${vars[@]}" "$root/usr/bin/stationctl" "$@")
    }
    rm -f "$hsm"/upload/BAD*
    set +e; as_service hsm send >"$root/hsm-send.txt" 2>&1; code=$?; set -e
    [ $code -ne 0 ] && grep -q "数据加签错误" "$root/hsm-send.txt" ||
        { cat "$root/hsm-send.txt"; fail "softhsm without SOFTHSM2_CONF: exit $code, expected a signing error"; }
    set +e; "$root/usr/bin/stationctl" status "$hsm" >"$root/hsm-status.txt" 2>&1; set -e
    grep -q "needs SOFTHSM2_CONF, which $root/etc/station/hsm.env does not set" "$root/hsm-status.txt" ||
        { cat "$root/hsm-status.txt"; fail "status does not tell that the service lacks SOFTHSM2_CONF"; }
    mkdir -p "$root/etc/station"
    printf '# the card of the home hsm\nSOFTHSM2_CONF=%s\n' "$conf" >"$root/etc/station/hsm.env"
    cp "$root/usr/share/station/demo/upload/"DEMO0001.* "$hsm/upload/"
    as_service hsm send >"$root/hsm-send.txt" 2>&1 || { cat "$root/hsm-send.txt"; fail "softhsm send under the unit"; }
    grep -q "4个文件上载成功" "$root/hsm-send.txt" || { cat "$root/hsm-send.txt"; fail "softhsm: not the four samples out"; }
    as_service hsm peer --once >"$root/hsm-peer.txt" 2>&1 || { cat "$root/hsm-peer.txt"; fail "softhsm peer"; }
    as_service hsm receive >"$root/hsm-receive.txt" 2>&1 || { cat "$root/hsm-receive.txt"; fail "softhsm receive"; }
    grep -Eq "收到([1-9][0-9]*)条回执消息，保存\1条，隔离0条，交付[1-9]" "$root/hsm-receive.txt" ||
        { cat "$root/hsm-receive.txt"; fail "softhsm: the receipts not all stored and delivered"; }
    set +e; "$root/usr/bin/stationctl" status "$hsm" >"$root/hsm-status.txt" 2>&1; set -e
    if grep -q "needs SOFTHSM2_CONF" "$root/hsm-status.txt"; then cat "$root/hsm-status.txt"; fail "status: SOFTHSM2_CONF is set"; fi
    echo "softhsm home under the unit's environment: signs and receives with SOFTHSM2_CONF from /etc/station/hsm.env"
else
    echo "softhsm home under the unit's environment: not tried (no /usr/lib/softhsm/libsofthsm2.so)"
fi

echo "package test: passed in $((SECONDS - start)) s (build and package $((built - start)) s)"
