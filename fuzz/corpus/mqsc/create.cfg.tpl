* definitions of queue manager QM<%QMGR> of the demo network
