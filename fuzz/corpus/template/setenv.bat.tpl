@echo off
rem environment of queue manager QM<%QMGR> for the transport library
HarvoSetEnv.exe HVT_HOSTID <%HOSTID>
HarvoSetEnv.exe HVT_QMGR QM<%QMGR>
HarvoSetEnv.exe HVT_RUNTYPE <%RUNTYPE>
HarvoSetEnv.exe HVT_NETTYPE <%WEBTYPE>
HarvoSetEnv.exe HVT_CHANNEL CH<%CHLNAME>
