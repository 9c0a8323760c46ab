#!/usr/bin/env bash
# A full transmission queue is a condition that passes, not a fault of the files: 6,000 lines sent
# onto a queue that holds 5,000 (MQ's default MAXDEPTH) leave no file in error/; the pass ends with
# MQ's reason code in the day log, the files not taken stay in upload/, and once the data centre has
# drained the queue the next pass sends the rest, every line exactly once.
# Run by CTest; by hand: tests/crash/full-queue-check.sh (STATION_BUILD_DIR as for the trials).
# Exit status: 0 passed, 1 a line lost, sent twice, or a file in error/, 2 set-up failed.
case "${1:-}" in
    -h | --help)
        sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
esac
. "$(dirname "$0")/trial-common.sh"

trial_setup full-queue-check
printf "define ql('%s') usage(xmitq) maxdepth(5000) replace\n" "$xmitq" |
    "$trial_bin/mqbin/runmqsc" "$qm" >>"$trial_log" 2>&1 || trial_die "the transmission queue cannot be set to 5,000"
trial_batch_files 60 100
: >"$trial_dir/reached.lines"
faults=0

drain() {
    trial_queue_lines "$xmitq" >>"$trial_dir/reached.lines"
    for _ in $(seq 1 50); do
        [ "$(trial_depth "$xmitq")" = 0 ] && return
        "$trial_bin/stationctl" peer --once >>"$trial_log" 2>&1 || true
    done
    trial_die "the data centre did not drain $xmitq"
}

status=0
"$trial_bin/stationctl" send >>"$trial_log" 2>&1 || status=$?
[ "$status" = 1 ] || { echo "full-queue-check: the held pass exited $status, not 1"; faults=1; }
depth=$(trial_depth "$xmitq")
waiting=$(find upload -type f | wc -l)
echo "full-queue-check: the first pass put $depth messages, $waiting files wait in upload/"
[ "$depth" = 5000 ] || { echo "full-queue-check: the queue should be full"; faults=1; }
[ "$waiting" -gt 0 ] || { echo "full-queue-check: no file waits: the queue never filled"; faults=1; }
for f in $(trial_day_logs); do iconv -f GBK -t UTF-8 -c <"$f"; done | grep -q '原因码2053' ||
    { echo "full-queue-check: the day log does not name MQ's reason 2053"; faults=1; }
drain
for _ in 1 2 3; do
    [ -z "$(ls -A upload)" ] && break
    "$trial_bin/stationctl" send >>"$trial_log" 2>&1 || true
    drain
done

refused=$(find error -type f | wc -l)
left=$(find upload -type f | wc -l)
sort "$trial_dir/written.lines" >"$trial_dir/written.sorted"
sort "$trial_dir/reached.lines" >"$trial_dir/reached.sorted"
written=$(wc -l <"$trial_dir/written.sorted")
messages=$(wc -l <"$trial_dir/reached.sorted")
twice=$((messages - $(sort -u "$trial_dir/reached.sorted" | wc -l)))
lost=$(comm -13 <(sort -u "$trial_dir/reached.sorted") "$trial_dir/written.sorted" | wc -l)
echo "full-queue-check: $written lines written, $messages messages sent, $twice twice, $lost lost, files left in upload/ $left, in error/ $refused"
if [ "$faults" != 0 ] || [ "$refused" != 0 ] || [ "$left" != 0 ] || [ "$twice" != 0 ] || [ "$lost" != 0 ] ||
    [ "$messages" != "$written" ]; then
    trial_fail
    exit 1
fi
echo "full-queue-check: every line once, no file in error/"
