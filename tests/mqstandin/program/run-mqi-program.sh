#!/usr/bin/env bash
# Runs mqi_program against the MQ stand-in as IBM MQ's programs run: the stand-in's control commands
# make a queue manager in a temporary data directory, and the program finds libmqm_r.so through
# LD_LIBRARY_PATH. Usage: run-mqi-program.sh BIN_DIR
set -euo pipefail
bin=$1
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
export MQSTANDIN_DATA=$data
"$bin/mqbin/crtmqm" QMPROG >/dev/null
"$bin/mqbin/strmqm" QMPROG >/dev/null
echo "def ql('QPROG') MAXMSGL(100)" | "$bin/mqbin/runmqsc" QMPROG >/dev/null
LD_LIBRARY_PATH="$bin/mqm${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" "$bin/mqi_program" QMPROG
