#!/usr/bin/env bash
# Crash trial of the receive pass: receipts waiting on the incoming queue (flat files sent and answered
# by the data-centre stand-in), stationctl receive killed with SIGKILL at random moments, again and
# again, then a last clean receive; every receipt that should have come is looked for in the download
# directory.
#
# Usage: tests/crash/receive-kill-trial.sh [KILLS]   (default 200 kills)
# Environment: STATION_BUILD_DIR (default build), TRIAL_FILES files per batch (default 60),
# TRIAL_LINES lines per file (default 4), TRIAL_SEED, TRIAL_KEEP=1 (see trial-common.sh),
# TRIAL_POWER_CUT_EVERY (default 25), TRIAL_MAX_TWICE_PER_KILL (default 0.01: receipts delivered twice,
# over all kills, divided by the kills).
# Exit status: 0 no receipt lost, 1 a receipt lost (or changed, or quarantined, or an empty, partial or
# hidden file in download/, or a receipt kind that should not have come, or more receipts twice than
# TRIAL_MAX_TWICE_PER_KILL a kill, or a power-cut state loses something), 2 set-up.
#
# Every line sent is answered by the data centre with a 201 receipt and, but for manifests, a 301: that
# list, made from the lines written, is what the receipts in download/ are compared with, kind by
# kind, for every line, also for the batches the stand-in answers while a pass runs. Where the queue
# manager can browse, the receipt bodies waiting are read off the queue too and compared byte for byte.
# A receipt counts as delivered only when it is in a receipt file in download/; a pass delivers first
# what a killed pass left in the backup directory or staged, so one still there after the last clean
# pass is counted as lost.
case "${1:-}" in
    -h | --help)
        sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'
        exit 0
        ;;
esac
. "$(dirname "$0")/trial-common.sh"

kills_wanted=${1:-200}
files_per_batch=${TRIAL_FILES:-60}
lines_per_file=${TRIAL_LINES:-4}
power_cut_every=${TRIAL_POWER_CUT_EVERY:-25}
max_twice=${TRIAL_MAX_TWICE_PER_KILL:-0.01}
[[ "$kills_wanted" =~ ^[0-9]+$ ]] || trial_die "KILLS must be a number"
[[ "$power_cut_every" =~ ^[1-9][0-9]*$ ]] || trial_die "TRIAL_POWER_CUT_EVERY must be a positive number"
[[ "$max_twice" =~ ^[0-9]+(\.[0-9]+)?$ ]] || trial_die "TRIAL_MAX_TWICE_PER_KILL must be a number"

trial_setup receive-kill-trial
echo "receive-kill-trial: home $home, seed $TRIAL_SEED, $kills_wanted kills"
: >"$trial_dir/waiting.bodies"
waiting_total=0
# The bodies are read off the queue by browsing (queue_lines), which raises no backout count; a queue
# manager that cannot browse leaves the comparison to lines and kinds.
browse=1
"$trial_dir/queue_lines" "$qm" "$inq" >/dev/null 2>>"$trial_log" || browse=0
[ "$browse" = 1 ] || echo "receive-kill-trial: the queue manager cannot browse: receipts compared by line and kind only"

# Receipts for FILES files: the files sent by a clean pass and answered by the stand-in; the bodies
# now waiting are noted before any receive pass sees them.
receipts_for() {
    trial_batch_files "$1" "$lines_per_file"
    "$trial_bin/stationctl" send >>"$trial_log" 2>&1 || trial_die "a clean send pass failed (see $trial_log)"
    "$trial_bin/stationctl" peer --once >>"$trial_log" 2>&1 || trial_die "stationctl peer --once failed"
    [ -z "$(ls -A upload)" ] || trial_die "the send pass left files in upload/ (see $trial_log)"
    if [ "$browse" = 1 ]; then
        "$trial_dir/queue_lines" "$qm" "$inq" >>"$trial_dir/waiting.bodies" ||
            trial_die "cannot browse the queue $inq"
        waiting_total=$(wc -l <"$trial_dir/waiting.bodies")
    fi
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
            *Copyfile\ from*) phase="just after a delivery (staged, renamed in)" ;;
            *上次下载未*) phase="delivering what a killed pass left or staged" ;;
            *队列中无数据了* | *---------------------------) phase="queue empty, the last file delivered" ;;
            *条回执消息* | *成功接收消息* | *下载回执*) phase="within a batch: take, check, write, commit" ;;
            *已在上次下载中保存*) phase="a stored receipt taken again, known by MsgId" ;;
            *) phase="other: ${last:9:40}" ;;
        esac
    fi
    [ -z "$producer_pid" ] || phase="$phase, a producer beside it"
    phases[$phase]=$(( ${phases[$phase]:-0} + 1 ))
    if [ $((kills % 50)) = 0 ]; then echo "receive-kill-trial: $kills kills, $(wc -l <"$trial_dir/written.lines") lines answered so far"; fi
done

for _ in 1 2 3; do
    "$trial_bin/stationctl" receive >>"$trial_log" 2>&1 || true
    [ "$(trial_depth "$inq")" = 0 ] && break
done
left_on_queue=$(trial_depth "$inq")

tokens() { LC_ALL=C grep -o 'K[0-9]\{7\}' || true; }
receipt_files() { find download -maxdepth 1 -type f -name '[PC]T[A-Z][A-Z][A-Z]*.[A-Z][A-Z][A-Z]'; }
touch "$trial_dir/produced.lines"
# Every receipt file whole: not empty, ended by CR LF, each receipt with its tag and a length item that
# counts the bytes behind it.
receipt_files | sort | while read -r f; do
    LC_ALL=C awk -v f="$f" '
        { n++; sub(/\r$/, ""); if (substr($0, 1, 16) != "00000008RCPTHEAD" || substr($0, 17, 8) + 0 != length($0) - 24) bad = 1 }
        END { if (n == 0 || bad) print f }' "$f"
    [ -s "$f" ] && [ "$(tail -c 2 "$f" | od -An -c | tr -d ' ')" = '\r\n' ] || echo "$f"
done | sort -u >"$trial_dir/broken.files"
broken=$(wc -l <"$trial_dir/broken.files")
# The independent list: each line written gets a 201 and, but for a manifest, a 301 receipt. A line's
# type is the template it was made from.
LC_ALL=C awk -v tpl="$trial_dir/template" '
    BEGIN { split("mft ent trn cop", types, " "); for (i = 1; i <= 4; i++) { getline t < (tpl "." types[i]); template[types[i]] = t } }
    {
        if (!match($0, /K[0-9][0-9][0-9][0-9][0-9][0-9][0-9]/)) next
        token = substr($0, RSTART, 8)
        for (i = 1; i <= 4; i++) {
            t = types[i]; line = $0
            if (t == "cop") gsub(token "00", "4403160001", line); else gsub(token, "CA1057  ", line)
            if (line == template[t]) { print token, "201"; if (t != "mft") print token, "301"; break }
        }
    }' "$trial_dir/written.lines" | sort >"$trial_dir/expected.receipts"
# What came: the line's token and the receipt's kind (the file's prefix) of every receipt delivered.
receipt_files | LC_ALL=C sort | while read -r f; do
    case "${f##*/}" in PTRCV*) kind=201 ;; PTAUD*) kind=301 ;; *) kind=901 ;; esac
    tokens <"$f" | sed "s/\$/ $kind/"
done | sort >"$trial_dir/delivered.receipts"
expected_receipts=$(wc -l <"$trial_dir/expected.receipts")
comm -23 "$trial_dir/expected.receipts" <(sort -u "$trial_dir/delivered.receipts") >"$trial_dir/lost.receipts"
comm -13 "$trial_dir/expected.receipts" <(sort -u "$trial_dir/delivered.receipts") >"$trial_dir/unexpected.receipts"
lost=$(wc -l <"$trial_dir/lost.receipts")
unexpected=$(wc -l <"$trial_dir/unexpected.receipts")
duplicates=$(( $(wc -l <"$trial_dir/delivered.receipts") - $(sort -u "$trial_dir/delivered.receipts" | wc -l) ))

# Where the queue could be browsed, the bodies that waited, byte for byte.
receipt_files | xargs -r cat | tr -d '\r' | sort >"$trial_dir/all-delivered.sorted"
tokens <"$trial_dir/produced.lines" | sort -u >"$trial_dir/produced.tokens"
if [ -s "$trial_dir/produced.tokens" ]; then
    LC_ALL=C grep -v -F -f "$trial_dir/produced.tokens" "$trial_dir/all-delivered.sorted" >"$trial_dir/delivered.sorted" || true
else
    cp "$trial_dir/all-delivered.sorted" "$trial_dir/delivered.sorted"
fi
# a batch answered beside a pass may still be on the queue when the next batch is browsed: its bodies
# are left out on both sides, the line-and-kind list above covers them
if [ -s "$trial_dir/produced.tokens" ]; then
    LC_ALL=C grep -v -F -f "$trial_dir/produced.tokens" "$trial_dir/waiting.bodies" | sort -u >"$trial_dir/waiting.sorted" || true
else
    sort -u "$trial_dir/waiting.bodies" >"$trial_dir/waiting.sorted"
fi
lost_bodies=0
unknown=0
if [ "$browse" = 1 ]; then
    unknown=$(sort -u "$trial_dir/delivered.sorted" | comm -23 - "$trial_dir/waiting.sorted" | wc -l)
    comm -13 <(sort -u "$trial_dir/delivered.sorted") "$trial_dir/waiting.sorted" >"$trial_dir/lost.bodies"
    lost_bodies=$(wc -l <"$trial_dir/lost.bodies")
fi
find receipt-backup -maxdepth 1 -type f -exec cat {} + | tr -d '\r' | tokens | sort -u >"$trial_dir/backup.tokens"
in_backup=$(cut -d' ' -f1 "$trial_dir/lost.receipts" | sort -u | comm -12 - "$trial_dir/backup.tokens" | wc -l)
quarantined=$( (find quarantine -type f 2>/dev/null || true) | wc -l)
# nothing hidden in download/ but the staging directory, and that empty once the passes are done
temporaries=$(find download -mindepth 1 -name '.*' ! -path download/.delivering | wc -l)
staged_left=$( (find download/.delivering -mindepth 1 2>/dev/null || true) | wc -l)
leftovers=$(trial_day_logs | xargs cat | iconv -f GBK -t UTF-8 -c | { grep -c 上次下载未 || true; })
echo
echo "kills:                                    $kills (passes that ended before their kill: $ended)"
echo "rounds: two passes together, a producer beside: $pairs, $produced"
for p in "${!phases[@]}"; do printf '  %-45s %d\n' "$p" "${phases[$p]}"; done | sort
echo "receipts expected (over $trial_batch batches, by line and kind): $expected_receipts"
[ "$browse" = 0 ] || echo "receipt bodies read off the queue:        $waiting_total ($(wc -l <"$trial_dir/waiting.sorted") distinct; lost $lost_bodies, delivered that never waited $unknown)"
echo "duplicates:                               $duplicates"
echo "receipts of a kind that should not come:  $unexpected"
echo "empty or partial receipt files:           $broken"
echo "files a killed pass left, delivered later: $leftovers"
echo "quarantined:                              $quarantined"
echo "hidden or temporary files in download/:   $temporaries (left staged: $staged_left)"
echo "power-cut checks of whole passes:         $trial_power_cuts (losing something: $trial_power_cut_faults)"
twice_ok=1
if [ "$kills" -gt 0 ]; then
    echo "duplicates per kill:                      $(awk -v d="$duplicates" -v k="$kills" 'BEGIN { printf "%.4f", d / k }') (at most $max_twice)"
    awk -v d="$duplicates" -v k="$kills" -v m="$max_twice" 'BEGIN { exit !(d <= k * m) }' || twice_ok=0
fi
echo "left on the queue:                        $left_on_queue"
echo "lost:                                     $lost (of them still in the backup directory: $in_backup)"

if [ "$lost" != 0 ] || [ "$lost_bodies" != 0 ] || [ "$unknown" != 0 ] || [ "$unexpected" != 0 ] ||
    [ "$broken" != 0 ] || [ "$quarantined" != 0 ] || [ "$left_on_queue" != 0 ] || [ "$temporaries" != 0 ] ||
    [ "$staged_left" != 0 ] || [ "$trial_power_cut_faults" != 0 ] || [ "$twice_ok" != 1 ]; then
    [ "$twice_ok" = 1 ] || echo "receive-kill-trial: more than $max_twice receipts twice a kill"
    [ "$lost" = 0 ] || echo "receive-kill-trial: LOST receipts (line token, kind) are listed in $trial_dir/lost.receipts"
    [ "$broken" = 0 ] || echo "receive-kill-trial: empty or partial files are listed in $trial_dir/broken.files"
    trial_fail
    exit 1
fi
echo "receive-kill-trial: no receipt lost"
