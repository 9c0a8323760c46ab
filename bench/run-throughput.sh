#!/bin/sh
# Throughput of the send and receive passes beside the signature each cannot do without, in one run
# on this machine: send-pass messages/s against raw signs/s with the station card's key, receive-pass
# receipts/s against raw verifies/s with the data centre's key, each pass over 10,000 messages on the
# MQ stand-in (WAL, synchronous FULL) for batch sizes N = 1, 10, 100 and 1000, and the peak resident
# memory of each pass (every case runs in a process of its own).
#
#   bench/run-throughput.sh [BUILD_DIR]      (default: build)
#
# Build first: cmake --build BUILD_DIR --target throughput_bench stationctl mqstandin mqstandin_command
set -eu

case "${1:-}" in
-h | --help)
    sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
    exit 0
    ;;
esac

build=${1:-build}
bench="$build/bin/throughput_bench"
if [ ! -x "$bench" ]; then
    echo "run-throughput.sh: $bench is missing; build the targets named in --help first" >&2
    exit 2
fi
sizes="1 10 100 1000"

# One benchmark in a process of its own: prints "items_per_second peak_MiB".
run() {
    out=$("$bench" --benchmark_filter="^$1\$" --benchmark_format=csv 2>/dev/null) || {
        echo "run-throughput.sh: $1 failed" >&2
        exit 1
    }
    printf '%s\n' "$out" | awk -F, '
        /^name,/ { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); col[$i] = i }; next }
        col["name"] && NF > 3 {
            if ($(col["error_occurred"]) == "true") { print "error " $(col["error_message"]); exit 1 }
            printf "%.0f %.1f\n", $(col["items_per_second"]), $(col["peak_MiB"])
        }'
}

# name rate peak base: one line of the table.
line() {
    awk -v n="$1" -v r="$2" -v p="$3" -v b="$4" \
        'BEGIN { printf "  %-22s %9.0f /s   %5.2f of raw   peak RSS %6.1f MiB\n", n, r, r / b, p }'
}

# the stand-in opens every queue manager's database with journal_mode=WAL and synchronous=FULL
echo "Throughput, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'); MQ stand-in: WAL, synchronous=FULL;" \
    "10,000 messages per pass"
echo

set -- $(run BM_RawSign/real_time)
sign=$1
printf '  %-22s %9.0f /s   (ECDSA P-256 with the station card key)\n' "raw signing" "$sign"
for n in $sizes; do
    set -- $(run "BM_SendPass/N:$n/iterations:1/real_time")
    line "send pass, N=$n" "$1" "$2" "$sign"
done
echo

set -- $(run BM_RawVerify/real_time)
verify=$1
printf '  %-22s %9.0f /s   (the data centre key, parsed once)\n' "raw verifying" "$verify"
for n in $sizes; do
    set -- $(run "BM_ReceivePass/N:$n/iterations:1/real_time")
    line "receive pass, N=$n" "$1" "$2" "$verify"
done
