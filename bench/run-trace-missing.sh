#!/bin/sh
# The memory and time of `stationctl trace --missing` (text and JSON) over an index of 3,000 and one
# of 300,000 lines without receipts, made in the same run: the list is written as the index gives it,
# so the peak resident memory of the larger should stay near that of the smaller.
#
#   bench/run-trace-missing.sh [BUILD_DIR]      (default: build)
#
# Build first: cmake --build BUILD_DIR --target trace_bench stationctl. Needs /usr/bin/time (package
# time).
set -eu

case "${1:-}" in
-h | --help)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac

build=${1:-build}
for tool in "$build/bin/trace_bench" "$build/bin/stationctl" /usr/bin/time; do
    if [ ! -x "$tool" ]; then
        echo "run-trace-missing.sh: $tool is missing; see --help" >&2
        exit 2
    fi
done
bench=$(cd "$build/bin" && pwd)/trace_bench
stationctl=$(cd "$build/bin" && pwd)/stationctl
scratch=$(mktemp -d "${TMPDIR:-/tmp}/station-missing-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

echo "stationctl trace --missing, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC')"
for n in 3000 300000; do
    home="$scratch/$n"
    mkdir -p "$home"
    "$bench" --unanswered "$n" "$home"
    for form in text json; do
        flag=
        [ "$form" = json ] && flag=--json
        # exit 1: lines are missing, which they are here
        (cd "$home" && /usr/bin/time -f '%M %e' -o "$scratch/time" "$stationctl" trace --missing $flag \
            >"$scratch/out") || [ $? -eq 1 ]
        set -- $(tail -n 1 "$scratch/time")
        printf '  %7d unanswered, %-4s  peak RSS %7.1f MiB  %6.2f s  %9d bytes out\n' "$n" "$form" \
            "$(echo "$1" | awk '{ print $1 / 1024 }')" "$2" "$(wc -c <"$scratch/out")"
    done
done
