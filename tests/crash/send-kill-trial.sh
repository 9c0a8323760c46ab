#!/usr/bin/env bash
# Crash trial of the send pass: stationctl send killed with SIGKILL at random moments, again and again,
# over a demo home full of flat files; then the road is finished (send until upload/ is empty, the
# data-centre stand-in, receive) and every line written is looked for on the transmission queue and
# in the receipts.
#
# Usage: tests/crash/send-kill-trial.sh [KILLS]      (default 200 kills)
# Environment: STATION_BUILD_DIR (default build), TRIAL_FILES files per batch (default 60),
# TRIAL_LINES lines per file (default 8), TRIAL_BATCH_SIZE lines per unit of work (default 3, so
# that every file is committed in several units and a killed file is resumed), TRIAL_SEED,
# TRIAL_KEEP=1 (see trial-common.sh), TRIAL_POWER_CUT_EVERY (default 25), TRIAL_PRODUCER=files
# (default: new files moved into upload/ whole while a pass runs) or append (lines appended to files
# in upload/ while a pass reads them), TRIAL_MAX_TWICE_PER_KILL (default 0.01: lines sent twice over
# all kills, divided by the kills).
# Exit status: 0 no line lost, 1 a line or a receipt lost (or a line changed, or refused, or more lines
# sent twice a kill than TRIAL_MAX_TWICE_PER_KILL, or a power-cut state loses something), 2 set-up.
case "${1:-}" in
    -h | --help)
        sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
esac
. "$(dirname "$0")/trial-common.sh"

kills_wanted=${1:-200}
files_per_batch=${TRIAL_FILES:-60}
lines_per_file=${TRIAL_LINES:-8}
batch_size=${TRIAL_BATCH_SIZE:-3}
power_cut_every=${TRIAL_POWER_CUT_EVERY:-25}
producer=${TRIAL_PRODUCER:-files}
max_twice=${TRIAL_MAX_TWICE_PER_KILL:-0.01}
[[ "$kills_wanted" =~ ^[0-9]+$ ]] || trial_die "KILLS must be a number"
[[ "$batch_size" =~ ^[1-9][0-9]*$ ]] || trial_die "TRIAL_BATCH_SIZE must be a positive number"
[[ "$max_twice" =~ ^[0-9]+(\.[0-9]+)?$ ]] || trial_die "TRIAL_MAX_TWICE_PER_KILL must be a number"
[[ "$power_cut_every" =~ ^[1-9][0-9]*$ ]] || trial_die "TRIAL_POWER_CUT_EVERY must be a positive number"
case "$producer" in files | append) ;; *) trial_die "TRIAL_PRODUCER must be files or append" ;; esac

trial_setup send-kill-trial
sed -i "s/^BatchSize=.*/BatchSize=$batch_size/" config/VOZUririv.ini
grep -q "^BatchSize=$batch_size" config/VOZUririv.ini || trial_die "config/VOZUririv.ini has no BatchSize"
echo "send-kill-trial: home $home, seed $TRIAL_SEED, $kills_wanted kills, files of $lines_per_file lines in units of $batch_size"

waiting_lines() {
    { cat upload/* 2>/dev/null || true; } | wc -l
}

# How long a pass takes: its fixed part (start-up, scan, opening the card and the queue manager) from
# a pass over one line, and a line's part from a clean pass over a first batch.
timed_send() {
    local t0
    t0=$(trial_now_us)
    "$trial_bin/stationctl" send >>"$trial_log" 2>&1 || trial_die "a clean send pass failed (see $trial_log)"
    echo $(( $(trial_now_us) - t0 ))
}
trial_batch_files 1 1
fixed_us=$(timed_send)
trial_batch_files 20 "$lines_per_file"
line_us=$(( ($(timed_send) - fixed_us) / (20 * lines_per_file) + 1 ))
echo "send-kill-trial: a pass takes $((fixed_us / 1000)) ms and $line_us us a line"

# A producer beside the pass: after a random part of SPAN microseconds the staged files come into
# upload/, moved in whole or (append) line by line onto files of the same names there.
produce() {
    local span=$1 f l
    sleep "$(trial_delay "$span")"
    if [ "$producer" = files ]; then
        mv "$trial_dir/stage"/* upload/
        return
    fi
    for f in "$trial_dir/stage"/*; do
        while IFS= read -r l; do printf '%s\n' "$l" >>"upload/${f##*/}"; done <"$f"
        rm -f "$f"
    done
}

declare -A phases=()
kills=0
ended=0
round=0
pairs=0
produced=0
ends=0
while [ "$kills" -lt "$kills_wanted" ]; do
    [ -n "$(ls -A upload)" ] || trial_batch_files "$files_per_batch" "$lines_per_file"
    round=$((round + 1))
    if [ $((round % power_cut_every)) = 0 ]; then
        trial_power_cut send --upload upload -- "$trial_bin/stationctl" send
        continue
    fi
    # Uniform over the whole pass still to run, and a tenth past its end, so that start-up, scanning,
    # every file and the gap between a file's last line and its move are all hit.
    waiting=$(waiting_lines)
    span=$(( (fixed_us + waiting * line_us) * 11 / 10 ))
    if [ $((round % 3)) = 1 ]; then
        # two passes started together: one takes the lock, the other waits for it
        trial_kill_pair "$((span * 2))" "$trial_bin/stationctl" send --wait 60
        pairs=$((pairs + 1))
        kills=$((kills + trial_pair_killed))
        phases["two passes started together"]=$(( ${phases["two passes started together"]:-0} + trial_pair_killed ))
        continue
    fi
    producer_pid=
    alone=
    delay=$(trial_delay "$span")
    if [ $((round % 6)) = 0 ]; then
        # the end of a file: what waits is sent first by a pass left to end, then one new file alone
        # goes out, killed past the first quarter of its pass (to a tenth past its end), so that its
        # last commit, its move and the removal of its progress note take a large share of the kills
        "$trial_bin/stationctl" send >>"$trial_log" 2>&1 || true
        if [ -z "$(ls -A upload)" ]; then
            alone=1
            trial_batch_files 1 "$lines_per_file"
            one_span=$(( fixed_us + lines_per_file * line_us ))
            delay=$(awk -v a="$one_span" -v r="$(( (RANDOM * 32768 + RANDOM) % 1000 ))" \
                'BEGIN { us = a / 4 + (a * 0.85) * r / 1000; printf "%d.%06d", us / 1000000, us % 1000000 }')
            ends=$((ends + 1))
        fi
    elif [ $((round % 3)) = 2 ]; then
        trial_batch_files $((files_per_batch / 10 + 1)) "$lines_per_file" staged
        produce "$span" &
        producer_pid=$!
        produced=$((produced + 1))
    fi
    before=$(trial_log_size)
    trial_kill_run "$delay" "$trial_bin/stationctl" send
    [ -z "$producer_pid" ] || wait "$producer_pid"
    if [ "$trial_killed" = 0 ]; then
        ended=$((ended + 1))
        # a whole pass over many lines: what a line takes now (the disk's pace changes over a trial)
        if [ "$waiting" -ge 100 ] && [ "$trial_elapsed_us" -gt "$fixed_us" ]; then
            line_us=$(( (trial_elapsed_us - fixed_us) / waiting + 1 ))
        fi
        continue
    fi
    kills=$((kills + 1))
    if [ "$(trial_log_size)" = "$before" ]; then
        phase="start-up (nothing logged yet)"
    else
        last=$(trial_last_log_line)
        case "$last" in
            *上载成功*) phase="between a file's last commit and its move" ;;
            *平文件备份*) phase="after a move, before the next file" ;;
            *开始执行发送* | *执行完毕* | *没有发现* | *数据......*) phase="scanning and sorting, between types" ;;
            *) phase="mid-file (checking, signing, putting)" ;;
        esac
    fi
    [ -z "$producer_pid" ] || phase="$phase, a producer beside it"
    [ -z "$alone" ] || phase="$phase, one file alone"
    phases[$phase]=$(( ${phases[$phase]:-0} + 1 ))
    if [ $((kills % 50)) = 0 ]; then echo "send-kill-trial: $kills kills, $trial_files files dropped"; fi
done

# The road finished: send until upload/ is empty (a pass leaves a file only on a failure).
for _ in 1 2 3; do
    [ -z "$(ls -A upload)" ] && break
    "$trial_bin/stationctl" send >>"$trial_log" 2>&1 || true
done
left_in_upload=$(find upload -mindepth 1 | wc -l)
refused=$(find error -type f | wc -l)

trial_queue_lines "$xmitq" >"$trial_dir/reached.lines"
sort "$trial_dir/written.lines" >"$trial_dir/written.sorted"
sort "$trial_dir/reached.lines" >"$trial_dir/reached.sorted"
messages=$(wc -l <"$trial_dir/reached.lines")
written=$(wc -l <"$trial_dir/written.lines")
distinct=$(sort -u "$trial_dir/reached.sorted" | comm -12 - "$trial_dir/written.sorted" | wc -l)
unknown=$(sort -u "$trial_dir/reached.sorted" | comm -23 - "$trial_dir/written.sorted" | wc -l)
duplicates=$((messages - $(sort -u "$trial_dir/reached.sorted" | wc -l)))
most_times=$(uniq -c "$trial_dir/reached.sorted" | awk 'BEGIN { m = 0 } $1 > m { m = $1 } END { print m }')
comm -13 <(sort -u "$trial_dir/reached.sorted") "$trial_dir/written.sorted" >"$trial_dir/lost.lines"
lost=$(wc -l <"$trial_dir/lost.lines")

# The incoming queue holds at most its MAXDEPTH (MQ's default 5,000): the data centre answers what
# it can, the station receives, and again while the transmission queue still holds messages.
receipts_put=0
for _ in $(seq 1 50); do
    "$trial_bin/stationctl" peer --once >>"$trial_log" 2>&1 || true
    receipts_put=$((receipts_put + $(trial_depth "$inq")))
    for _ in 1 2 3; do
        "$trial_bin/stationctl" receive >>"$trial_log" 2>&1 || true
        [ "$(trial_depth "$inq")" = 0 ] && break
    done
    [ "$(trial_depth "$xmitq")" = 0 ] && break
done
[ "$(trial_depth "$xmitq")" = 0 ] || echo "send-kill-trial: the data centre left messages on $xmitq"
receipts_left=$(trial_depth "$inq")
# Receipt bodies delivered, one per line of a delivered receipt file; PTRCV and CTRCV files hold the
# 201 and 901 receipts, one per message the data centre judged, which carry the line's token.
find download -type f -name '[PC]T[A-Z][A-Z][A-Z]*.[A-Z][A-Z][A-Z]' -exec cat {} + | tr -d '\r' >"$trial_dir/receipts"
receipts_back=$(wc -l <"$trial_dir/receipts")
tokens() { LC_ALL=C grep -o 'K[0-9]\{7\}' || true; }
find download -type f -name '[PC]TRCV*' -exec cat {} + | tokens | sort -u >"$trial_dir/answered.tokens"
tokens <"$trial_dir/written.lines" | sort -u >"$trial_dir/written.tokens"
unanswered=$(comm -23 "$trial_dir/written.tokens" "$trial_dir/answered.tokens" | wc -l)
rejected=$(find download -type f -name 'CT*' | wc -l)

echo
echo "kills:                                    $kills (passes that ended before their kill: $ended)"
echo "rounds: two passes together, a producer beside ($producer), one file alone killed near its end: $pairs, $produced, $ends"
for p in "${!phases[@]}"; do printf '  %-40s %d\n' "$p" "${phases[$p]}"; done | sort
echo "files dropped:                            $trial_files in $trial_batch batches"
echo "lines written:                            $written"
echo "messages on the transmission queue:       $messages"
echo "lines that reached the data centre:       $distinct (distinct)"
echo "duplicates:                               $duplicates (the most times one line went out: $most_times)"
echo "messages that match no line written:      $unknown"
echo "files left in upload/, in error/:         $left_in_upload, $refused"
echo "receipts put on the incoming queue:       $receipts_put (left there: $receipts_left)"
echo "receipts back (bodies delivered):         $receipts_back (refusal files: $rejected)"
echo "lines without a 201/901 receipt:          $unanswered"
echo "lines lost:                               $lost"
echo "power-cut checks of whole passes:         $trial_power_cuts (losing something: $trial_power_cut_faults)"
twice_ok=1
if [ "$kills" -gt 0 ]; then
    echo "lost per kill:                            $(awk -v l="$lost" -v k="$kills" 'BEGIN { printf "%.4f", l / k }')"
    echo "duplicates per kill:                      $(awk -v d="$duplicates" -v k="$kills" 'BEGIN { printf "%.4f", d / k }') (at most $max_twice)"
    awk -v d="$duplicates" -v k="$kills" -v m="$max_twice" 'BEGIN { exit !(d <= k * m) }' || twice_ok=0
fi

if [ "$lost" != 0 ] || [ "$unknown" != 0 ] || [ "$unanswered" != 0 ] || [ "$left_in_upload" != 0 ] ||
    [ "$refused" != 0 ] || [ "$receipts_left" != 0 ] || [ "$receipts_back" != "$receipts_put" ] ||
    [ "$trial_power_cut_faults" != 0 ] || [ "$twice_ok" != 1 ]; then
    [ "$twice_ok" = 1 ] || echo "send-kill-trial: more than $max_twice lines sent twice a kill"
    [ "$lost" = 0 ] || echo "send-kill-trial: LOST lines are listed in $trial_dir/lost.lines"
    trial_fail
    exit 1
fi
echo "send-kill-trial: no line lost"
