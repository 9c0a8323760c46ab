#!/usr/bin/env bash
# Crash trial of the receive pass: receipts waiting on the incoming queue (flat files sent and answered
# by the data-centre stand-in), stationctl receive killed with SIGKILL at random moments, again and
# again, then a last clean receive; every receipt body that waited is looked for in the download
# directory.
#
# Usage: tests/crash/receive-kill-trial.sh [KILLS]   (default 200 kills)
# Environment: STATION_BUILD_DIR (default build), TRIAL_FILES files per batch (default 60),
# TRIAL_LINES lines per file (default 4), TRIAL_SEED, TRIAL_KEEP=1 (see trial-common.sh),
# TRIAL_POWER_CUT_EVERY (default 25), TRIAL_MAX_TWICE_PER_KILL (default 1: a kill after a receipt was
# flushed into its file and before the queue's commit brings it once more).
# Exit status: 0 no receipt lost, 1 a receipt lost (or changed, or quarantined, or a hidden file in
# download/, or more receipts twice than TRIAL_MAX_TWICE_PER_KILL a kill, or a power-cut state loses
# something), 2 set-up.
#
# A receipt counts as delivered only when its body is in a receipt file in download/. A pass delivers
# first what a killed pass left in the backup directory, so a body still there after the last clean
# pass is counted as lost.
case "${1:-}" in
    -h | --help)
        sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
esac
. "$(dirname "$0")/trial-common.sh"

kills_wanted=${1:-200}
files_per_batch=${TRIAL_FILES:-60}
lines_per_file=${TRIAL_LINES:-4}
power_cut_every=${TRIAL_POWER_CUT_EVERY:-25}
max_twice=${TRIAL_MAX_TWICE_PER_KILL:-1}
[[ "$kills_wanted" =~ ^[0-9]+$ ]] || trial_die "KILLS must be a number"
[[ "$power_cut_every" =~ ^[1-9][0-9]*$ ]] || trial_die "TRIAL_POWER_CUT_EVERY must be a positive number"

trial_setup receive-kill-trial
echo "receive-kill-trial: home $home, seed $TRIAL_SEED, $kills_wanted kills"
: >"$trial_dir/waiting.bodies"
waiting_total=0

# Receipts for FILES files: the files sent by a clean pass and answered by the stand-in; the bodies
# now waiting are noted before any receive pass sees them.
receipts_for() {
    trial_batch_files "$1" "$lines_per_file"
    "$trial_bin/stationctl" send >>"$trial_log" 2>&1 || trial_die "a clean send pass failed (see $trial_log)"
    "$trial_bin/stationctl" peer --once >>"$trial_log" 2>&1 || trial_die "stationctl peer --once failed"
    [ -z "$(ls -A upload)" ] || trial_die "the send pass left files in upload/ (see $trial_log)"
    trial_queue_lines "$inq" >>"$trial_dir/waiting.bodies"
    waiting_total=$(wc -l <"$trial_dir/waiting.bodies")
}

timed_receive() {
    local t0
    t0=$(trial_now_us)
    "$trial_bin/stationctl" receive >>"$trial_log" 2>&1 || trial_die "a clean receive pass failed (see $trial_log)"
    echo $(( $(trial_now_us) - t0 ))
}

# How long a pass takes: its fixed part from a pass over the receipts of one file, and a receipt's
# part from a clean pass over a first batch.
receipts_for 1
fixed_us=$(timed_receive)
receipts_for 20
first=$(trial_depth "$inq")
receipt_us=$(( ($(timed_receive) - fixed_us) / first + 1 ))
echo "receive-kill-trial: a pass takes $((fixed_us / 1000)) ms and $receipt_us us a receipt"

declare -A phases=()
kills=0
ended=0
round=0
pairs=0
produced=0
while [ "$kills" -lt "$kills_wanted" ]; do
    depth=$(trial_depth "$inq")
    if [ "$depth" = 0 ]; then
        receipts_for "$files_per_batch"
        depth=$(trial_depth "$inq")
    fi
    round=$((round + 1))
    if [ $((round % power_cut_every)) = 0 ]; then
        trial_power_cut receive --backup receipt-backup --download download --queue-data mqdata -- \
            "$trial_bin/stationctl" receive
        continue
    fi
    # Uniform over the whole pass still to run, and a tenth past its end.
    span=$(( (fixed_us + depth * receipt_us) * 11 / 10 ))
    if [ $((round % 3)) = 1 ]; then
        # two passes started together: one takes the lock, the other waits for it
        trial_kill_pair "$((span * 2))" "$trial_bin/stationctl" receive --wait 60
        pairs=$((pairs + 1))
        kills=$((kills + trial_pair_killed))
        phases["two passes started together"]=$(( ${phases["two passes started together"]:-0} + trial_pair_killed ))
        continue
    fi
    producer_pid=
    if [ $((round % 3)) = 2 ]; then
        # the data-centre stand-in answers a new batch while the pass takes receipts: its receipts
        # are not noted one by one, every line of the batch must come back with a 201/901 receipt
        noted=$(wc -l <"$trial_dir/written.lines")
        trial_batch_files $((files_per_batch / 10 + 1)) "$lines_per_file"
        "$trial_bin/stationctl" send >>"$trial_log" 2>&1 || trial_die "a clean send pass failed (see $trial_log)"
        tail -n +"$((noted + 1))" "$trial_dir/written.lines" >>"$trial_dir/produced.lines"
        "$trial_bin/stationctl" peer --once >>"$trial_log" 2>&1 &
        producer_pid=$!
        produced=$((produced + 1))
    fi
    before=$(trial_log_size)
    trial_kill_run "$(trial_delay "$span")" "$trial_bin/stationctl" receive
    [ -z "$producer_pid" ] || wait "$producer_pid" || trial_die "stationctl peer --once failed"
    if [ "$trial_killed" = 0 ]; then
        ended=$((ended + 1))
        if [ "$depth" -ge 100 ] && [ "$trial_elapsed_us" -gt "$fixed_us" ]; then
            receipt_us=$(( (trial_elapsed_us - fixed_us) / depth + 1 ))
        fi
        continue
    fi
    kills=$((kills + 1))
    if [ "$(trial_log_size)" = "$before" ]; then
        phase="start-up (nothing logged yet)"
    else
        last=$(trial_last_log_line)
        case "$last" in
            *Copyfile\ from*) phase="a file delivered, its backup not yet removed" ;;
            *上次下载未交付*) phase="delivering what a killed pass left" ;;
            *队列中无数据了* | *---------------------------) phase="queue empty, the last file delivered" ;;
            *条回执消息* | *成功接收消息* | *下载回执*) phase="within a batch: take, check, write, commit" ;;
            *已在上次下载中保存*) phase="a stored receipt taken again, known by MsgId" ;;
            *) phase="other: ${last:9:40}" ;;
        esac
    fi
    [ -z "$producer_pid" ] || phase="$phase, a producer beside it"
    phases[$phase]=$(( ${phases[$phase]:-0} + 1 ))
    if [ $((kills % 50)) = 0 ]; then echo "receive-kill-trial: $kills kills, $waiting_total receipts so far"; fi
done

for _ in 1 2 3; do
    "$trial_bin/stationctl" receive >>"$trial_log" 2>&1 || true
    [ "$(trial_depth "$inq")" = 0 ] && break
done
left_on_queue=$(trial_depth "$inq")

tokens() { LC_ALL=C grep -o 'K[0-9]\{7\}' || true; }
touch "$trial_dir/produced.lines"
tokens <"$trial_dir/produced.lines" | sort -u >"$trial_dir/produced.tokens"
# the receipts of batches answered beside a pass were not noted one by one: they are counted by token
find download -type f -name '[PC]T[A-Z][A-Z][A-Z]*.[A-Z][A-Z][A-Z]' -exec cat {} + | tr -d '\r' |
    sort >"$trial_dir/all-delivered.sorted"
if [ -s "$trial_dir/produced.tokens" ]; then
    LC_ALL=C grep -v -F -f "$trial_dir/produced.tokens" "$trial_dir/all-delivered.sorted" >"$trial_dir/delivered.sorted" || true
else
    cp "$trial_dir/all-delivered.sorted" "$trial_dir/delivered.sorted"
fi
find receipt-backup -maxdepth 1 -type f -exec cat {} + | tr -d '\r' | sort >"$trial_dir/backup.sorted"
sort -u "$trial_dir/waiting.bodies" >"$trial_dir/waiting.sorted"
delivered=$(wc -l <"$trial_dir/delivered.sorted")
distinct=$(sort -u "$trial_dir/delivered.sorted" | comm -12 - "$trial_dir/waiting.sorted" | wc -l)
unknown=$(sort -u "$trial_dir/delivered.sorted" | comm -23 - "$trial_dir/waiting.sorted" | wc -l)
duplicates=$(( $(wc -l <"$trial_dir/all-delivered.sorted") - $(sort -u "$trial_dir/all-delivered.sorted" | wc -l) ))
comm -13 <(sort -u "$trial_dir/delivered.sorted") "$trial_dir/waiting.sorted" >"$trial_dir/lost.bodies"
lost=$(wc -l <"$trial_dir/lost.bodies")
in_backup=$(sort -u "$trial_dir/backup.sorted" | comm -12 - "$trial_dir/lost.bodies" | wc -l)
quarantined=$( (find quarantine -type f 2>/dev/null || true) | wc -l)
temporaries=$(find download -name '.*' | wc -l)
# every line of the batches answered beside a pass has its 201/901 receipt in download/
find download -type f -name '[PC]TRCV*' -exec cat {} + | tokens | sort -u >"$trial_dir/answered.tokens"
unanswered=$(comm -23 "$trial_dir/produced.tokens" "$trial_dir/answered.tokens" | wc -l)
leftovers=$(trial_day_logs | xargs cat | iconv -f GBK -t UTF-8 -c | { grep -c 上次下载未交付 || true; })

echo
echo "kills:                                    $kills (passes that ended before their kill: $ended)"
echo "rounds: two passes together, a producer beside: $pairs, $produced"
for p in "${!phases[@]}"; do printf '  %-45s %d\n' "$p" "${phases[$p]}"; done | sort
echo "receipts waiting (over $trial_batch batches): $waiting_total ($(wc -l <"$trial_dir/waiting.sorted") distinct)"
echo "receipt bodies delivered:                 $distinct (distinct)"
echo "duplicates:                               $duplicates"
echo "delivered lines that never waited:        $unknown"
echo "files a killed pass left, delivered later: $leftovers"
echo "quarantined:                              $quarantined"
echo "hidden or temporary files in download/:   $temporaries"
echo "lines answered beside a pass, no receipt: $unanswered (of $(wc -l <"$trial_dir/produced.tokens"))"
echo "power-cut checks of whole passes:         $trial_power_cuts (losing something: $trial_power_cut_faults)"
twice_ok=1
if [ "$kills" -gt 0 ]; then
    echo "duplicates per kill:                      $(awk -v d="$duplicates" -v k="$kills" 'BEGIN { printf "%.2f", d / k }') (at most $max_twice)"
    [ "$duplicates" -le $((kills * max_twice)) ] || twice_ok=0
fi
echo "left on the queue:                        $left_on_queue"
echo "lost:                                     $lost (of them still in the backup directory: $in_backup)"

if [ "$lost" != 0 ] || [ "$unknown" != 0 ] || [ "$quarantined" != 0 ] || [ "$left_on_queue" != 0 ] ||
    [ "$temporaries" != 0 ] || [ "$unanswered" != 0 ] || [ "$trial_power_cut_faults" != 0 ] || [ "$twice_ok" != 1 ]; then
    [ "$twice_ok" = 1 ] || echo "receive-kill-trial: more than $max_twice receipts twice a kill"
    [ "$lost" = 0 ] || echo "receive-kill-trial: LOST receipt bodies are listed in $trial_dir/lost.bodies"
    trial_fail
    exit 1
fi
echo "receive-kill-trial: no receipt lost"
