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

find "$out" -type f | wc -l | xargs echo "seeds written:"
