#!/bin/sh
# Throughput of the send and receive passes beside the signature each cannot do without, measured in
# the same run on this machine, so a loaded machine lowers both alike: the limit is `openssl speed`'s
# ECDSA P-256 signing and verifying on one core; beside it the station's own raw signing (the card's
# key) and verifying (the data centre's key). Each pass runs at N = 100 lines or receipts a unit of
# work on the MQ stand-in (WAL, synchronous FULL): the send pass over 50 files of 100 lines and over
# one file of 5,000, the receive pass over 5,000 receipts, five rounds each. Every figure runs in a
# process of its own (its peak resident memory is that pass's), and the whole set RUNS times
# (default 3), each run with its own limits. The disk's flushes a second (fdatasync of one line in
# the bench home) are shown beside them: on a shared machine they move from run to run, and the
# passes with them.
#
#   bench/run-throughput.sh [--runs RUNS] [--batch-sizes] [BUILD_DIR]      (default: build)
#
# --batch-sizes adds the passes over 10,000 messages at N = 1, 10, 100 and 1000.
# Build first: cmake --build BUILD_DIR --target throughput_bench stationctl mqstandin mqstandin_command
set -eu

runs=3
sweep=0
build=build
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help)
        sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
    --runs)
        runs=${2:-}
        shift
        ;;
    --batch-sizes) sweep=1 ;;
    -*)
        echo "run-throughput.sh: unknown option $1 (see --help)" >&2
        exit 2
        ;;
    *) build=$1 ;;
    esac
    shift
done
case "$runs" in
'' | *[!0-9]* | 0)
    echo "run-throughput.sh: --runs needs a number above 0" >&2
    exit 2
    ;;
esac
bench="$build/bin/throughput_bench"
if [ ! -x "$bench" ]; then
    echo "run-throughput.sh: $bench is missing; build the targets named in --help first" >&2
    exit 2
fi
if ! command -v openssl >/dev/null; then
    echo "run-throughput.sh: openssl is missing (package openssl)" >&2
    exit 2
fi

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

# "sign/s verify/s" of ECDSA P-256 by openssl speed, one process
openssl_limit() {
    openssl speed -mr -seconds 2 ecdsap256 2>/dev/null | awk -F: '/^\+F4:/ { printf "%.0f %.0f\n", $4, $5 }'
}

# name rate peak limit own: one line of the table
line() {
    awk -v n="$1" -v r="$2" -v p="$3" -v l="$4" -v o="$5" 'BEGIN {
        printf "  %-30s %8.0f /s   %4.2f of openssl   %4.2f of own raw   peak RSS %6.1f MiB\n", n, r, r / l, r / o, p }'
}

# the ratios of every run, for the summary: "figure ratio-to-openssl" lines
ratios=$(mktemp)
trap 'rm -f "$ratios"' EXIT

echo "Throughput, $(nproc) cores, $(date -u '+%Y-%m-%d %H:%M UTC'); MQ stand-in: WAL, synchronous=FULL;" \
    "runs: $runs, each against the limits measured in it"
r=1
while [ "$r" -le "$runs" ]; do
    echo
    set -- $(openssl_limit)
    if [ $# -ne 2 ]; then
        echo "run-throughput.sh: openssl speed ecdsap256 gave no figures" >&2
        exit 1
    fi
    osign=$1 overify=$2
    set -- $(run BM_RawSign/real_time)
    sign=$1
    set -- $(run BM_RawVerify/real_time)
    verify=$1
    set -- $(run BM_DiskFlush/real_time)
    flushes=$1
    echo "run $r"
    printf '  %-30s %8.0f /s   %s\n' "disk flushes (fdatasync)" "$flushes" \
        "(what the commits may take; others' builds move it)"
    printf '  %-30s %8.0f /s   %-15s   %4.2f of openssl\n' "openssl speed sign" "$osign" "(the limit)" 1
    printf '  %-30s %8.0f /s   %-15s   %4.2f of openssl\n' "raw signing (card key)" "$sign" "" \
        "$(awk -v a="$sign" -v b="$osign" 'BEGIN { printf "%.2f", a / b }')"
    for shape in "50 100" "1 5000"; do
        set -- $shape
        files=$1 lines=$2
        set -- $(run "BM_SendPass/N:100/files:$files/lines:$lines/iterations:5/real_time")
        name="send, $files x $lines lines, N=100"
        line "$name" "$1" "$2" "$osign" "$sign"
        echo "$name $(awk -v a="$1" -v b="$osign" 'BEGIN { printf "%.2f", a / b }')" >>"$ratios"
    done
    printf '  %-30s %8.0f /s   %-15s   %4.2f of openssl\n' "openssl speed verify" "$overify" "(the limit)" 1
    printf '  %-30s %8.0f /s   %-15s   %4.2f of openssl\n' "raw verifying (port.cer)" "$verify" "" \
        "$(awk -v a="$verify" -v b="$overify" 'BEGIN { printf "%.2f", a / b }')"
    set -- $(run "BM_ReceivePass/N:100/receipts:5000/iterations:5/real_time")
    line "receive, 5000 receipts, N=100" "$1" "$2" "$overify" "$verify"
    echo "receive, 5000 receipts, N=100 $(awk -v a="$1" -v b="$overify" 'BEGIN { printf "%.2f", a / b }')" \
        >>"$ratios"
    if [ "$sweep" -eq 1 ]; then
        for n in 1 10 100 1000; do
            set -- $(run "BM_SendPass/N:$n/files:10/lines:1000/iterations:1/real_time")
            line "send, 10 x 1000 lines, N=$n" "$1" "$2" "$osign" "$sign"
        done
        for n in 1 10 100 1000; do
            set -- $(run "BM_ReceivePass/N:$n/receipts:10000/iterations:1/real_time")
            line "receive, 10000 receipts, N=$n" "$1" "$2" "$overify" "$verify"
        done
    fi
    r=$((r + 1))
done

echo
echo "of the openssl limit over the runs (lowest, median, highest):"
awk '{ ratio = $NF; $NF = ""; sub(/ $/, ""); n[$0]++; v[$0, n[$0]] = ratio; if (!($0 in order)) { order[$0] = ++k; name[k] = $0 } }
    END {
        for (i = 1; i <= k; i++) {
            f = name[i]; m = n[f]
            for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (v[f, b] < v[f, a]) { t = v[f, a]; v[f, a] = v[f, b]; v[f, b] = t }
            printf "  %-30s %4.2f  %4.2f  %4.2f\n", f, v[f, 1], v[f, int((m + 1) / 2)], v[f, m]
        }
    }' "$ratios"
