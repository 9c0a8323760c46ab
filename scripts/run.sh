#!/usr/bin/env bash
# Builds the station and runs it on the demo home demo-home/ (made when missing): the console when a
# display is there, else the passes by their timers (stationctl run), beside the data-centre stand-in
# (stationctl peer), until the console closes or Ctrl-C.
# With --once, or when not on a terminal, it goes the whole road once instead: send, the stand-in's
# answer, receive, and tells what happened.
# Usage: scripts/run.sh [--once]; STATION_BUILD_DIR (default build) and STATION_DEMO_HOME (default
# demo-home) choose other places; STATION_DEMO_CARD=softhsm makes a new demo home whose card is a
# SoftHSM2 token inside it (default software: the PIN-sealed key file).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
once=0
case "${1:-}" in
    --once) once=1 ;;
    "") [ -t 1 ] || once=1 ;;
    -h|--help) sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "usage: scripts/run.sh [--once]" >&2; exit 2 ;;
esac

build=${STATION_BUILD_DIR:-build}
scripts/setup.sh "$build" >/dev/null
home=${STATION_DEMO_HOME:-$root/demo-home}
case "$home" in /*) ;; *) home=$root/$home ;; esac
if [ ! -f "$home/station.env" ]; then
    if [ -e "$home" ]; then
        echo "$home is there but incomplete (no station.env): remove it and run this again" >&2
        exit 1
    fi
    "$build/bin/stationctl" demo init "$home" --from "$root/demo" --card "${STATION_DEMO_CARD:-software}"
fi
# shellcheck disable=SC1091
. "$home/station.env"
cd "$home"

show() {
    local dir=$1
    echo "  $dir:"
    (cd "$dir" 2>/dev/null && find . -type f | sed 's|^\./|    |' | sort) || true
}

if [ "$once" = 1 ]; then
    if [ -z "$(ls -A upload)" ]; then
        echo "upload/ is empty: dropping the sample flat files there again"
        cp "$root"/demo/upload/* upload/
        cp "$root"/demo/samples-bad/BAD0001.mft upload/
    fi
    status=0
    echo "== stationctl send"
    stationctl send || status=1
    echo "== stationctl peer --once"
    stationctl peer --once || status=1
    echo "== stationctl receive"
    stationctl receive || status=1
    echo "== what happened (in $home)"
    show backup
    show error
    show download
    [ -d quarantine ] && show quarantine
    echo "  logs: log/MFT/ (day log and records), log/exp/, log/peer/, log/chklog*.log"
    # the faulty sample is a fault the send pass finds: that is the demo, not a failure of it
    exit 0
fi

# With a display the operator console runs the passes from its buttons, the stand-in beside it.
console=$build/bin/station
case "$console" in /*) ;; *) console=$root/$console ;; esac
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$console" ]; then
    echo "station console on $home: 启动MQ (or wait 10 s), then 自动运行, 上载 or 下载; close it to stop"
    stationctl peer &
    peer=$!
    trap 'kill -TERM "$peer" 2>/dev/null || true' INT TERM EXIT
    "$console" || true
    exit 0
fi

echo "station running on $home: passes every uPutElapse / uGetElapse ms (config/config.ini); Ctrl-C stops"
stationctl peer &
peer=$!
stationctl run &
run=$!
stop() {
    trap - INT TERM
    kill -TERM "$run" "$peer" 2>/dev/null || true
}
trap stop INT TERM
# wait returns when a signal arrives; then wait for both to finish their work
wait "$run" || true
stop
wait "$run" 2>/dev/null || true
wait "$peer" 2>/dev/null || true
echo "stopped; the demo home stays in $home (remove it to start afresh)"
