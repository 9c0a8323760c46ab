#!/usr/bin/env bash
# The power-cut check: a send pass and a receive pass on a demo home, each recorded with strace, and
# every state a power cut could leave at any moment of them checked by power_cut.py (nothing lost, no
# partial file in download/). Then, for every directory the passes flush, the same check on the trace
# without those flushes, as if the station had not made them: the flushes the station relies on must
# be caught as missing. Run by CTest; by hand: tests/crash/power-cut-check.sh [BUILD_DIR].
# Exit status: 0 passed, 1 a state loses something or a needed flush is not caught, 2 set-up failed,
# 77 strace cannot trace here (a container without ptrace): skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-${STATION_BUILD_DIR:-$root/build}}
case "$build" in /*) ;; *) build=$root/$build ;; esac
checker=$root/tests/crash/power_cut.py

command -v strace >/dev/null || { echo "power-cut check: strace is not installed (scripts/setup.sh)"; exit 77; }
strace -f -qq -o /dev/null true 2>/dev/null || { echo "power-cut check: strace cannot trace here"; exit 77; }
command -v python3 >/dev/null || { echo "power-cut check: python3 is not installed" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/power-cut.XXXXXX")
work=$(cd "$work" && pwd -P)
trap 'rm -rf "$work"' EXIT
home=$work/home
"$build/bin/stationctl" demo init "$home" --from "$root/demo" >"$work/init.txt" 2>&1 ||
    { cat "$work/init.txt"; exit 2; }
cd "$home"
# shellcheck disable=SC1091
. ./station.env
rm -f upload/BAD*  # the faulty sample: only files that go out whole

calls=openat,open,creat,write,pwrite64,writev,ftruncate,rename,renameat,renameat2,link,linkat,unlink,unlinkat,rmdir,mkdir,mkdirat,fsync,fdatasync
record() {  # record NAME COMMAND...: snapshot of the home, then the command under strace
    local name=$1
    shift
    rm -rf "$work/$name.before"
    cp -a "$home" "$work/$name.before"
    # LeakSanitizer cannot work under ptrace: a sanitizer build is traced without it
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
        strace -f -y -xx -s 0 -qq -o "$work/$name.trace" -e trace=$calls "$@" >"$work/$name.out" 2>&1 ||
        { echo "power-cut check: $* failed:"; cat "$work/$name.out"; exit 2; }
}

status=0
# check NAME WANTED-DIR... -- CHECKER-OPTIONS...: the check of a trace, and of the trace without the
# flushes of each directory; each WANTED-DIR must be caught when its flushes are taken out.
check() {
    local name=$1 wanted=() out
    shift
    while [ "$1" != "--" ]; do wanted+=("$1"); shift; done
    shift
    out=$(python3 "$checker" "$work/$name.trace" --home "$home" --snapshot-from "$work/$name.before" --mutations "$@") ||
        { echo "$name: a power cut loses something"; echo "$out"; status=1; return; }
    echo "$out" | sed "s/^/$name: /"
    for d in "${wanted[@]}"; do
        if ! echo "$out" | grep -q "^without the flushes of $d/: [0-9]* faults"; then
            echo "$name: the check does not catch the missing flushes of $d/"
            status=1
        fi
    done
}

record send stationctl send
check send backup -- --upload upload
stationctl peer --once >"$work/peer.out" 2>&1 || { cat "$work/peer.out"; exit 2; }
record receive stationctl receive
check receive download/.delivering receipt-backup -- --backup receipt-backup --download download --queue-data mqdata
exit $status
