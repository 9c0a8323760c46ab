#!/usr/bin/env bash
# fuzz/run.sh SECONDS [TARGET...]
# Builds the fuzz targets with clang in build-fuzz/ and runs each (every target when none is named)
# for SECONDS, side by side as far as the machine has cores. libFuzzer runs in fork mode, so a crash
# is saved and fuzzing goes on; at the end one line per target tells executions and crashes.
#   fuzz/corpus/<target>/      seeds (fuzz/make-corpus.sh), only read
#   fuzz/corpus-run/<target>/  the corpus each run grows and the next run starts from
#   fuzz/out/<target>/         crash, timeout and out-of-memory inputs; fuzz/out/<target>.log
# Exits 1 when any target crashed, timed out or ran out of memory.
# FUZZ_JOBS caps the targets run at once; FUZZ_RSS_MB is each one's memory limit (default 1536);
# FUZZ_BUILD_JOBS the build's parallel jobs (default: the cores). scripts/test.sh runs `fuzz/run.sh 10`
# so that every target is built and run on every change.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: fuzz/run.sh SECONDS [TARGET...]" >&2
    echo "targets: $(cd fuzz && ls ./*_fuzz.cpp | sed 's|./||; s|_fuzz.cpp||' | tr '\n' ' ')" >&2
    exit 2
}
[ $# -ge 1 ] || usage
case $1 in -h | --help) usage ;; '' | *[!0-9]*) usage ;; esac
seconds=$1
shift

# the fuzzers come with Debian's clang; the station's own setup (GCC) does not need it
# (scripts/setup.sh installs both; libFuzzer and the sanitizers' runtimes are in libclang-rt-14-dev)
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "ok installed"; then
    echo "installing clang"
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq &&
        DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq clang libclang-rt-14-dev
fi

build=$PWD/build-fuzz
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DSTATION_FUZZ=ON \
    -DSTATION_BUILD_GUI=OFF -DSTATION_BUILD_TESTS=OFF -DSTATION_BUILD_BENCH=OFF > "$build/configure.log" ||
    { cat "$build/configure.log" >&2; exit 2; }
cmake --build "$build" --target fuzz_all -j"${FUZZ_BUILD_JOBS:-$(nproc)}"

if [ $# -gt 0 ]; then
    targets=("$@")
else
    targets=()
    for f in fuzz/*_fuzz.cpp; do
        name=$(basename "$f" .cpp)
        targets+=("${name%_fuzz}")
    done
fi
for t in "${targets[@]}"; do
    [ -x "$build/bin/${t}_fuzz" ] || { echo "no fuzz target '$t'" >&2; usage; }
done

cores=$(nproc)
jobs=${FUZZ_JOBS:-$cores}
[ "$jobs" -ge 1 ] || jobs=1
rss=${FUZZ_RSS_MB:-1536}
echo "running ${#targets[@]} targets for $seconds s each, $jobs at a time ($cores cores)"

# The certificate target's seeds, a certificate made now as PEM and as DER: certificates are not kept
# in git, so each run makes its own where the run's corpus has none yet.
seed_certificates() {
    local dir=fuzz/corpus-run/certificate tmp
    [ -e "$dir/card.pem" ] && return 0
    tmp=$(mktemp -d)
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$tmp/key.pem" \
        -out "$dir/card.pem" -subj /CN=station -days 3650 2>/dev/null
    openssl x509 -in "$dir/card.pem" -outform DER -out "$dir/card.der"
    rm -rf "$tmp"
}

run_one() {
    local t=$1
    mkdir -p "fuzz/corpus-run/$t" "fuzz/out/$t" "fuzz/corpus/$t"
    [ "$t" != certificate ] || seed_certificates
    local quiet=()
    # stationctl's parser prints help and the wording of every bad line: closed, libFuzzer's own
    # output and the sanitizers' reports still reach the log
    [ "$t" != command_line ] || quiet=(-close_fd_mask=3)
    # absolute paths: a target may move its working directory into its temporary home
    "$build/bin/${t}_fuzz" "${quiet[@]}" -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb="$rss" -artifact_prefix="$PWD/fuzz/out/$t/" \
        "$PWD/fuzz/corpus-run/$t" "$PWD/fuzz/corpus/$t" > "fuzz/out/$t.log" 2>&1 || true
}

stamp=$(mktemp)
# the targets' temporary homes, in one directory of this run: a fork-mode job ended at the time limit
# leaves its home behind, and a long run would fill /dev/shm with them
parent=${FUZZ_TMPDIR:-$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")}
homes=$(mktemp -d -p "$parent" station-fuzz-run-XXXXXX)
export FUZZ_TMPDIR=$homes
trap 'rm -f "$stamp"; rm -rf "$homes"' EXIT
running=0
for t in "${targets[@]}"; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
    run_one "$t" &
    running=$((running + 1))
done
wait

failed=0
printf '%-18s %12s %8s %9s %5s  %s\n' target executions crashes timeouts ooms "new artefacts"
for t in "${targets[@]}"; do
    # fork mode prints the totals of the finished jobs on each status line; a job still running at the
    # end is not in them, its artefacts are
    line=$(grep -E '^#[0-9]+: cov:' "fuzz/out/$t.log" | tail -n 1 || true)
    execs=$(sed -nE 's/^#([0-9]+):.*/\1/p' <<< "$line")
    counts=$(sed -nE 's|.*oom/timeout/crash: ([0-9]+)/([0-9]+)/([0-9]+).*|\1 \2 \3|p' <<< "$line")
    read -r ooms timeouts crashes <<< "${counts:-0 0 0}"
    new=$(find "fuzz/out/$t" -type f -newer "$stamp" | wc -l)
    if [ -z "$execs" ]; then
        execs="none"
        failed=1
        echo "$t: no status line, see fuzz/out/$t.log" >&2
    fi
    printf '%-18s %12s %8s %9s %5s  %s\n' "$t" "$execs" "$crashes" "$timeouts" "$ooms" \
        "$new$( [ "$new" = 0 ] || echo " in fuzz/out/$t/")"
    [ "$crashes" = 0 ] && [ "$timeouts" = 0 ] && [ "$ooms" = 0 ] && [ "$new" = 0 ] || failed=1
done
exit "$failed"
