; transport configuration of queue manager QM<%QMGR>
[MFT101]
SignType=<%SIGNTYPE>
SysName=MFT
FileSuffix=MFT
qmgrName=QM<%QMGR>
qName=QR<%QMGR><%RQMGR>IN
progressQName=QL<%QMGR>PROGRESS
rqmgrName=QM<%EMSRQMGR>

[ENT101]
SignType=<%SIGNTYPE>
SysName=ENT
FileSuffix=ENT
qmgrName=QM<%QMGR>
qName=QR<%QMGR><%RQMGR>IN
progressQName=QL<%QMGR>PROGRESS
rqmgrName=QM<%EMSRQMGR>

[TRN101]
SignType=<%SIGNTYPE>
SysName=TRN
FileSuffix=TRN
qmgrName=QM<%QMGR>
qName=QR<%QMGR><%RQMGR>IN
progressQName=QL<%QMGR>PROGRESS
rqmgrName=QM<%EMSRQMGR>

[ENT201]
SignType=1
FileSuffix=DEC
qmgrName=QM<%QMGR>
qName=QL<%QMGR>IN
