# environment of queue manager QM<%QMGR> for the transport library
cd "$(dirname "$0")" || exit 1
sh ./HarvoSetEnv.exe HVT_HOSTID <%HOSTID>
sh ./HarvoSetEnv.exe HVT_QMGR QM<%QMGR>
sh ./HarvoSetEnv.exe HVT_RUNTYPE <%RUNTYPE>
sh ./HarvoSetEnv.exe HVT_NETTYPE <%WEBTYPE>
sh ./HarvoSetEnv.exe HVT_CHANNEL CH<%CHLNAME>
