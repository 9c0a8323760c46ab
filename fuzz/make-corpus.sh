#!/usr/bin/env bash
# Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/: the demo home's flat files,
# settings, host description and templates, and small texts as the station itself writes them.
# Run it again after demo/ changes; run.sh only reads what it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus
demo=demo

seed() {  # seed TARGET NAME < content
    mkdir -p "$out/$1"
    cat > "$out/$1/$2"
}
gbk() {  # the UTF-8 text of the arguments in GBK, as the station's files hold it
    local IFS=
    printf '%b' "$*" | iconv -f UTF-8 -t GBK
}

rm -rf "$out"

# flat files, whole and one line each; the rejected samples too, as their faults lie deep in a line
for t in mft ent trn cop; do
    target=${t}_check
    for f in "$demo"/upload/*."$t" "$demo"/samples-bad/*."$t"; do
        [ -e "$f" ] || continue
        name=$(basename "$f")
        seed "$target" "$name" < "$f"
        n=0
        while IFS= read -r line || [ -n "$line" ]; do
            n=$((n + 1))
            printf '%s' "$line" | seed "$target" "$name.line$n"
        done < "$f"
    done
done

# config.ini: the demo's, an installation's with two upload items in CR LF and the same in LF
seed config_file demo-config.ini < "$demo/config/config.ini"
gbk '[ITEMS]\r\n[UPDIR]\r\nName=上载目录\r\nDealMode=0\r\nUpdownloadPath=/data/up/\r\nErrDir=/data/err/\r\n' \
    'BackupDir=/data/bak/\r\nNote=舱单\r\n[UPDIR]\r\nName=上载目录\r\nDealMode=0\r\nUpdownloadPath=/data/up2/\r\n' \
    'ErrDir=/data/err2/\r\nBackupDir=/data/bak2/\r\nNote=报关单\r\n[DWONDIR]\r\nName=下载目录\r\nDealMode=1\r\n' \
    'UpdownloadPath=/data/down/\r\nErrDir=/data/derr/\r\nBackupDir=/data/dbak/\r\nNote=回执\r\n[/ITEMS]\r\n' \
    '[SYS]\r\nuLogElapse=5000\r\nuPutElapse=30000\r\nuGetElapse=60000\r\nSystemName=MFT\r\nUpDownMode=0\r\n' \
    'ErrMode=1\r\nIcCodePwd=123456\r\n[/SYS]\r\n' | seed config_file install-crlf.ini
tr -d '\r' < "$out/config_file/install-crlf.ini" | seed config_file install-lf.ini

# every ini file of the demo home
for f in "$demo"/config/*.ini "$demo"/config/zez2a.ini.tpl; do
    seed profile "$(basename "$f")" < "$f"
done
printf '; comment\r\n[ Quoted ]\r\nname = "two words"\r\nother=\x27single\x27\r\ncount=42\r\nnegative=-7\r\n[quoted]\r\nname=second\r\n' |
    seed profile quoting.ini

# host descriptions behind the line of choices
for choices in "1234 0 0 0" "1234 1 1 1" "0001 0 1 0"; do
    { printf '%s\n' "$choices"; cat "$demo/config/exp_config.ini"; } | seed host_description "demo-${choices// /-}"
done
printf '1234 0 1 1\n[RUN_TYPE]\r\ncount=1\r\nname1=PROD\r\ncname1=Production\r\n\r\n[QL]\r\ncount=2\r\nname1=IN\r\nname2=OUT\r\n\r\n[rqmgr]\r\ncount=1\r\nname1=Peer01\r\n\r\n[Peer01_QR]\r\ncount=1\r\nname1=IN\r\nHARVO_PROD=192.0.2.10(1414)\r\n[ListenPort]\r\nport=1414\r\n' |
    seed host_description example

# the demo's templates
for f in "$demo"/config/*.tpl; do
    seed template "$(basename "$f")" < "$f"
done

# record files as the passes append them; the last line still being written
gbk 'A.MFT\t上载\t2026/05/06-09:59:00\t2026/05/06-10:00:00\t上载成功\r\n' \
    'B.ENT\t上载\t2026/05/06-09:58:00\t2026/05/06-10:00:01\t消息头不正确\r\n' \
    'PTRCV2026050610010000.ENT\t下载\t2026/05/06-10:01:00\t2026/05/06-10:01:00\t下载成功\r\n' |
    seed process_record two-sent-one-received
gbk 'A.MFT\t上载\t2026/05/06-09:59:00\t2026/05/06-10:00:00\t上载成功\r\nB.ENT\t上载\t2026/05/06-10' |
    seed process_record unfinished

# received messages as the data centre sends them: the header (signature field as given), the message
# block and a receipt body; one cut short inside its block
message() {  # message TYPE SIGNATURE BODY
    local block="00000007MSGHEAD00000057${1}000000000000DC0001                  202605060930111$3"
    printf '1.10000%-64s%s%-200s%s' RECEIPT "$(printf 'A%.0s' $(seq 51))" "$2" "$block"
}
body() {  # body DATA: a 16-character tag, an 8-digit length, the data
    printf '00000008RCPTHEAD%08d%s' "${#1}" "$1"
}
message ENT201 "GOOD:120" "$(body "CA1057                          HAWB0001                        0000")" |
    seed received_message ent201
message MFT901 "" "$(body "MFT901 RECEIPT FOR CA1057        B2456")" | seed received_message mft901-unsigned
message COP301 "MEUCIQ==" "$(body "ORG0000001ORG0000002")" | seed received_message cop301
message TRN201 "" "" | head -c 340 | seed received_message trn201-cut

# flat files for the line reader: the first byte sets its longest line, the second how far it peeks
for f in "$demo"/upload/*.* "$demo"/samples-bad/*.*; do
    { printf '\x60\x01'; cat "$f"; } | seed flat_file_reader "$(basename "$f")"
done
printf '\x08\x02short\r\nlonger than eight\r\nend' | seed flat_file_reader too-long-unended
printf '\x20\x00a\rhidden\nb\r\r\n\n\nlast\n' | seed flat_file_reader carriage-returns

# the sent-lines journal: a note of each form, a later one for the same path, and a line cut short
{
    printf '/srv/station/upload/A.MFT\t2049\t1837265\t1778031000123456789\t2380\t2\t9f3c2a61d04b7e55\t0\t2026/05/06-10:00:00\r\n'
    printf '/srv/station/upload/A.MFT\t2049\t1837265\t1778031000123456789\t4760\t4\t0123456789abcdef\t1\t2026/05/06-10:05:00\r\n'
    printf '/srv/station/upload/OLD.ENT\t120\t1778031000\t2026/05/06-09:00:00\r\n'
    printf '/srv/station/upload/B.MFT\t2049\t18'
} | seed sent_journal notes

# the receive batch journal: a batch prepared, one stored, one stored with messages still to be known
printf 'PREPARED\r\nF\t0\tPTRCV202605060930.ENT\r\nF\t1200\tMFTRCV202605060930.MFT\r\nM\t%s\r\nEND\r\n' \
    "$(printf '41%.0s' $(seq 24))" | seed receive_journal prepared
printf 'STORED\r\nF\t0\tPTRCV202605060930.ENT\r\nM\t%s\r\nK\t%s\r\nEND\r\n' "$(printf '42%.0s' $(seq 24))" \
    "$(printf '43%.0s' $(seq 24))" | seed receive_journal stored
printf 'STORED\r\nM\t%s\r\nEND\r\nPREPARED\r\nF\t5\tX.TXT\r\n' "$(printf '44%.0s' $(seq 24))" | seed receive_journal cut

# the small settings files: the first byte picks card.ini (0), port.ini (1) or the secret store (2)
printf '\x00[Card]\r\nType=software\r\n' | seed settings_files card-software
printf '\x00[Card]\r\nType=pkcs11\r\nModule=/usr/lib/softhsm/libsofthsm2.so\r\nToken=station\r\nKey=signing\r\n' |
    seed settings_files card-pkcs11
{ printf '\x01'; cat "$demo/config/port.ini"; } | seed settings_files port
printf '\x02IcCodePwd=123456\r\nSecurePassword=abcd\r\nCardSoPin=87654321\r\n' | seed settings_files secrets

# the registry file as the configuration tool writes it
printf '[SOFTWARE\\Harvo\\MQ\\CONFIG]\r\nQMgrName="QMHost05"\r\nHostNumber=dword:00000005\r\n[SOFTWARE\\Harvo\\MQ\\CONFIG\\ZEZ2A\\MFT101]\r\nqName="Q1"\r\n' |
    seed registry_file tool

# the stand-in's settings
printf '[Peer]\r\nQueueManager=QMHost05\r\nTransmissionQueue=QXHost05Harvo02\r\nChannel=CHHost05Harvo02\r\nReplyQueue=QLHost05IN\r\nStationCertificate=card/card.cer\r\nKeyDirectory=peer/\r\nSecretFile=peer/secret.ini\r\nSenderId=000000000000DC0001\r\nPollSeconds=2\r\n' |
    seed peer_config demo

# run/send.last, run/receive.last and the lock's line, split at NUL bytes
printf 'result=ok started=2026/05/06-09:00:00 ended=2026/05/06-09:00:02 pid=4242 program=stationctl summary=%s\r\n\0result=failed started=2026/05/06-09:01:00 ended=2026/05/06-09:01:00 pid=4243 program=station summary=none\r\n\0pid=4244 program=stationctl started=2026/05/06-09:02:00\r\n' \
    "$(gbk '3 个文件上载成功')" | seed pass_state passes

# certificates: no seed kept here; run.sh makes one at each run, so none is tracked in git

# MQSC: the demo's definitions and a few continued and quoted commands
seed mqsc create.cfg.tpl < "$demo/config/create.cfg.tpl"
printf "* comment\nDEFINE QLOCAL('Q.ONE') -\n  DESCR('it''s') +\n   REPLACE\nSTART CHANNEL(CH1)\nDISPLAY QLOCAL(*) ALL\nEND\n" | seed mqsc continued

# what trace --rebuild reads: the record file, a flat file sent, a receipt file, split at NUL bytes
{
    gbk 'A.MFT\t上载\t2026/05/06-08:59:00\t2026/05/06-09:00:00\t上载成功\r\n'
    printf '\0'
    cat "$demo/upload/DEMO0001.mft"
    printf '\0'
    printf '00000008RCPTHEAD00000049MFT201 RECEIPT FOR CA1057        B2456 0000\r\n'
} | seed trace_rebuild sent-and-answered

# stationctl command lines, words split at NUL bytes
line() {  # line WORD...: one seed per line, named after its words
    local name
    name=$(printf '%s-' "$@" | tr -c 'A-Za-z0-9.-' '_')
    printf '%s\0' "$@" | head -c -1 | seed command_line "${name%-}"
}
line send --wait 10 --once
line receive --wait 0
line check --type MFT upload/A.MFT
line header A.MFT --send-id 000000000000DEMO01
line status --max-age 600 --json
line trace --missing --since 2026-05-06
line trace --rebuild
line mq monitor --interval 30
line mqsetup create --net 1
line mqrunning 0
line demo init new-home --card software
line card init --subject station
line settings set-pin
line peer --once
line run
line service install

find "$out" -type f | wc -l | xargs echo "seeds written:"
