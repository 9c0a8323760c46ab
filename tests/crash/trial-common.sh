# shellcheck shell=bash
# What the two crash trials share: a demo home in a temporary directory, flat files whose every line
# can be told apart, the helper that reads a queue without emptying it, and the kills themselves.
# Sourced by send-kill-trial.sh and receive-kill-trial.sh; not meant to be run on its own.
#
# Every round of a trial is one of three kinds, in turn: one pass killed; two passes started together
# (the home's pass lock makes one wait for the other), each killed at a moment of its own; one pass
# killed while a producer adds work beside it (new flat files dropped into upload/, or the data-centre
# stand-in putting receipts on the incoming queue). Every TRIAL_POWER_CUT_EVERY rounds (default 25) a
# whole pass runs under strace instead and every state a power cut could leave during it is checked
# (power_cut.py).
#
# Settings (environment): STATION_BUILD_DIR (default build) the build whose programs are tried;
# TRIAL_SEED the seed of the random delays (default: from the clock, printed); TRIAL_KEEP=1 keeps the
# trial's directory (it is kept anyway when the trial finds a fault).

set -euo pipefail

trial_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
trial_build=${STATION_BUILD_DIR:-build}
case "$trial_build" in /*) ;; *) trial_build=$trial_root/$trial_build ;; esac
trial_bin=$trial_build/bin

trial_die() {
    echo "$trial_name: $*" >&2
    exit 2
}

# Checks the programs, makes the trial's directory and a demo home in it, and compiles the queue
# reader. Leaves the shell in the home with station.env sourced.
trial_setup() {
    trial_name=$1
    for f in stationctl libmqstandin.so mqstandin; do
        [ -e "$trial_bin/$f" ] || trial_die "$trial_bin/$f is missing: build first, e.g.
  cmake -S $trial_root -B $trial_build -G Ninja -DSTATION_BUILD_GUI=OFF
  cmake --build $trial_build --target stationctl mqstandin mqstandin_command"
    done
    command -v "${CXX:-c++}" >/dev/null || trial_die "no C++ compiler (${CXX:-c++}) for the queue reader"
    command -v timeout >/dev/null || trial_die "no timeout command (coreutils)"
    trial_dir=$(mktemp -d "${TMPDIR:-/tmp}/$trial_name.XXXXXX")
    trial_failed=0
    trap trial_cleanup EXIT
    trial_log=$trial_dir/trial.log
    : >"$trial_log"

    # TRIAL_CXXFLAGS: a sanitized build's stand-in library is loaded only by a program built alike
    # shellcheck disable=SC2086
    "${CXX:-c++}" -std=c++20 -O1 ${TRIAL_CXXFLAGS:-} -I"$trial_root/tools/mqstandin/include" \
        "$trial_root/tests/crash/queue_lines.cpp" -o "$trial_dir/queue_lines" -ldl ||
        trial_die "the queue reader does not compile"

    home=$trial_dir/home
    "$trial_bin/stationctl" demo init "$home" --from "$trial_root/demo" >>"$trial_log" 2>&1 ||
        trial_die "stationctl demo init failed (see $trial_log)"
    # shellcheck disable=SC1091
    . "$home/station.env"
    cd "$home"
    rm -f upload/*  # the samples (one faulty on purpose): the trial drops its own files

    qm=$(trial_peer_setting QueueManager)
    xmitq=$(trial_peer_setting TransmissionQueue)
    inq=$(trial_peer_setting ReplyQueue)
    module=MFT
    if [ -z "$qm" ] || [ -z "$xmitq" ] || [ -z "$inq" ]; then trial_die "peer/peer.ini names no queues"; fi
    # Thousands of lines are sent and answered before a queue is drained: MQ's default MAXDEPTH of
    # 5,000 would fill the transmission queue and the incoming one.
    printf "define ql('%s') usage(xmitq) maxdepth(1000000) replace\ndefine ql('%s') maxdepth(1000000) replace\n" \
        "$xmitq" "$inq" | "$trial_bin/mqbin/runmqsc" "$qm" >>"$trial_log" 2>&1 ||
        trial_die "the queues cannot be made deeper (see $trial_log)"

    if [ -z "${TRIAL_SEED:-}" ]; then TRIAL_SEED=$(( $(date +%s%N) % 1000000 )); fi
    RANDOM=$TRIAL_SEED
    trial_batch=0
    trial_token=0
    trial_files=0
    : >"$trial_dir/written.lines"
    for t in mft ent trn cop; do
        head -n 1 "$trial_root/demo/upload/DEMO0001.$t" | tr -d '\r' >"$trial_dir/template.$t"
    done
}

trial_cleanup() {
    local status=$?
    cd /
    if [ "${TRIAL_KEEP:-0}" = 1 ] || [ "$trial_failed" = 1 ] || [ "$status" != 0 ]; then
        echo "$trial_name: the trial's directory stays in $trial_dir"
    else
        rm -rf "$trial_dir"
    fi
}

trial_peer_setting() {
    tr -d '\r' <peer/peer.ini | sed -n "s/^$1=//p" | head -n 1
}

# trial_batch_files FILES LINES [staged]: FILES flat files of the four types in turn, LINES lines each,
# in upload/ (with "staged": left in $trial_dir/stage/ for a producer to bring in). Each line is the first line of the demo's valid sample of its type with its voyage number
# (an entrustment filing: its trade code) replaced by a token of its own, K and seven digits, so every
# line stays valid and can be found again in the messages and in the receipts. The files are written
# beside the upload directory and moved in whole; their lines are added to written.lines.
trial_batch_files() {
    local files=$1 lines=$2 staged=${3:-} stage=$trial_dir/stage
    trial_batch=$((trial_batch + 1))
    mkdir -p "$stage"
    LC_ALL=C awk -v first="$trial_token" -v files="$files" -v lines="$lines" -v batch="$trial_batch" \
        -v stage="$stage" -v tpl="$trial_dir/template" -v written="$trial_dir/written.lines" '
        BEGIN {
            split("mft ent trn cop", types, " ")
            for (i = 1; i <= 4; i++) {
                if ((getline t < (tpl "." types[i])) <= 0) exit 1
                template[types[i]] = t
            }
            n = first
            for (f = 0; f < files; f++) {
                type = types[f % 4 + 1]
                name = sprintf("%s/B%03dF%04d.%s", stage, batch, f, type)
                for (l = 0; l < lines; l++) {
                    token = sprintf("K%07d", n++)
                    line = template[type]
                    if (type == "cop") c = gsub(/4403160001/, token "00", line)
                    else c = gsub(/CA1057  /, token, line)
                    if (c == 0) exit 1
                    printf "%s\r\n", line > name
                    print line >> written
                }
                close(name)
            }
        }' || trial_die "cannot make flat files from the demo samples"
    [ "$staged" = staged ] || mv "$stage"/* upload/
    trial_token=$((trial_token + files * lines))
    trial_files=$((trial_files + files))
}

# Messages waiting on a queue.
trial_depth() {
    mqstandin depth "$qm" "$1" | awk '{ print $3 }'
}

# What the messages waiting on a queue carry behind their header, one per line; they stay queued.
trial_queue_lines() {
    "$trial_dir/queue_lines" "$qm" "$1" || trial_die "cannot read the queue $1"
}

# The station's day logs, oldest first (the module's logs, not its record files).
trial_day_logs() {
    local f
    for f in "log/$module/${module}"[0-9]*.log; do
        case "$f" in *_file.log | *'*'*) ;; *) echo "$f" ;; esac
    done
}

# The newest day log.
trial_day_log() {
    trial_day_logs | tail -n 1
}

trial_log_size() {
    local f
    f=$(trial_day_log)
    if [ -n "$f" ]; then stat -c %s "$f"; else echo 0; fi
}

# The last line of the day log, in UTF-8.
trial_last_log_line() {
    local f
    f=$(trial_day_log)
    [ -n "$f" ] && tail -n 1 "$f" | iconv -f GBK -t UTF-8 -c | tr -d '\r'
}

# Seconds (with microseconds) of a random delay in [1, SPAN_US] microseconds (timeout takes 0 as none).
trial_delay() {
    local span=$1 us
    us=$(( (RANDOM * 32768 + RANDOM) % span + 1 ))
    printf '%d.%06d' $((us / 1000000)) $((us % 1000000))
}

trial_now_us() {
    local t=${EPOCHREALTIME/[.,]/}
    echo "$t"
}

# shellcheck disable=SC2034  # trial_killed and trial_elapsed_us are read by the trials
# trial_kill_run DELAY COMMAND...: runs the command and kills it with SIGKILL once DELAY seconds have
# passed. Sets trial_killed to 1 when the kill ended it (0 when it had ended by itself) and
# trial_elapsed_us to how long it ran.
trial_kill_run() {
    local delay=$1 pid status t0
    shift
    t0=$(trial_now_us)
    timeout -s KILL "$delay" "$@" >>"$trial_log" 2>&1 &
    pid=$!
    status=0
    wait "$pid" 2>/dev/null || status=$?
    trial_elapsed_us=$(( $(trial_now_us) - t0 ))
    # 128 + 9: timeout passes the kill of its command on as its own status
    if [ "$status" = 137 ]; then trial_killed=1; else trial_killed=0; fi
}

trial_fail() {
    trial_failed=1
}

# trial_kill_pair SPAN COMMAND...: two passes of the command started together, each killed after a
# delay of its own drawn over SPAN microseconds (one of them waits for the other's pass lock, --wait
# given by the caller). Sets trial_pair_killed to how many of the two the kills ended.
trial_kill_pair() {
    local span=$1 a b sa sb
    shift
    timeout -s KILL "$(trial_delay "$span")" "$@" >>"$trial_log" 2>&1 &
    a=$!
    timeout -s KILL "$(trial_delay "$span")" "$@" >>"$trial_log" 2>&1 &
    b=$!
    sa=0
    sb=0
    wait "$a" 2>/dev/null || sa=$?
    wait "$b" 2>/dev/null || sb=$?
    trial_pair_killed=$(( (sa == 137) + (sb == 137) ))
}

trial_power_cuts=0
trial_power_cut_faults=0
# trial_power_cut NAME CHECKER-OPTIONS... -- COMMAND...: runs the command to its end under strace and
# checks with power_cut.py every state a power cut could leave during it. Nothing when strace cannot
# trace here (said once).
trial_power_cut() {
    local name=$1 opts=() snap out
    shift
    while [ "$1" != "--" ]; do opts+=("$1"); shift; done
    shift
    if ! strace -f -qq -o /dev/null true 2>/dev/null || ! command -v python3 >/dev/null; then
        [ "${trial_power_cut_said:-0}" = 1 ] || echo "$trial_name: no strace or python3 here: no power-cut states checked"
        trial_power_cut_said=1
        "$@" >>"$trial_log" 2>&1 || true
        return
    fi
    snap=$trial_dir/power-cut.before
    rm -rf "$snap"
    cp -a "$home" "$snap"
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" strace -f -y -xx -s 0 -qq -o "$trial_dir/power-cut.trace" \
        -e trace=openat,open,creat,write,pwrite64,writev,ftruncate,rename,renameat,renameat2,link,linkat,unlink,unlinkat,rmdir,mkdir,mkdirat,fsync,fdatasync \
        "$@" >>"$trial_log" 2>&1 || true
    trial_power_cuts=$((trial_power_cuts + 1))
    if ! out=$(python3 "$trial_root/tests/crash/power_cut.py" "$trial_dir/power-cut.trace" --home "$home" \
        --snapshot-from "$snap" "${opts[@]}"); then
        trial_power_cut_faults=$((trial_power_cut_faults + 1))
        cp "$trial_dir/power-cut.trace" "$trial_dir/power-cut-$name-$trial_power_cuts.trace"
        echo "$out" >"$trial_dir/power-cut-$name-$trial_power_cuts.txt"
        echo "$trial_name: a power cut during $name loses something (see $trial_dir/power-cut-$name-$trial_power_cuts.txt)"
    fi
    rm -rf "$snap"
}
