#pragma once
// The part of the IBM MQ programming interface (MQI and MQAI) that the station calls, declared from
// MQ's published documentation: names, signatures, constant values and reason codes as MQ documents
// them. The message structures hold only the fields the station and the stand-in use. The station
// never links against this: it loads a library that exports these entry points at run time.
#include <cstdint>

extern "C" {

typedef std::int32_t MQLONG;
typedef MQLONG* PMQLONG;
typedef char MQCHAR;
typedef MQCHAR* PMQCHAR;
typedef void* PMQVOID;
typedef MQLONG MQHCONN;
typedef MQHCONN* PMQHCONN;
typedef MQLONG MQHOBJ;
typedef MQHOBJ* PMQHOBJ;
typedef MQLONG MQHBAG;
typedef MQHBAG* PMQHBAG;
typedef unsigned char MQBYTE;

// Lengths
#define MQ_Q_MGR_NAME_LENGTH 48
#define MQ_Q_NAME_LENGTH 48
#define MQ_CHANNEL_NAME_LENGTH 20
#define MQ_MSG_ID_LENGTH 24
#define MQ_CORREL_ID_LENGTH 24
#define MQ_FORMAT_LENGTH 8

// Completion codes
#define MQCC_OK 0
#define MQCC_WARNING 1
#define MQCC_FAILED 2

// Reason codes
#define MQRC_NONE 0
#define MQRC_BACKED_OUT 2003
#define MQRC_BUFFER_ERROR 2004
#define MQRC_BUFFER_LENGTH_ERROR 2005
#define MQRC_CONNECTION_BROKEN 2009
#define MQRC_DATA_LENGTH_ERROR 2010
#define MQRC_HCONN_ERROR 2018
#define MQRC_HOBJ_ERROR 2019
#define MQRC_MD_ERROR 2026
#define MQRC_NO_MSG_AVAILABLE 2033
#define MQRC_NOT_OPEN_FOR_INPUT 2037
#define MQRC_NOT_OPEN_FOR_OUTPUT 2039
#define MQRC_OBJECT_TYPE_ERROR 2043
#define MQRC_OD_ERROR 2044
#define MQRC_OPTION_NOT_VALID_FOR_TYPE 2045
#define MQRC_OPTIONS_ERROR 2046
#define MQRC_Q_MGR_NAME_ERROR 2058
#define MQRC_Q_MGR_NOT_AVAILABLE 2059
#define MQRC_TRUNCATED_MSG_ACCEPTED 2079
#define MQRC_TRUNCATED_MSG_FAILED 2080
#define MQRC_UNKNOWN_OBJECT_NAME 2085
#define MQRC_UNKNOWN_OBJECT_Q_MGR 2086
#define MQRC_WAIT_INTERVAL_ERROR 2090
#define MQRC_Q_FULL 2053
#define MQRC_Q_MGR_STOPPING 2162
#define MQRC_STORAGE_NOT_AVAILABLE 2071
#define MQRC_RESOURCE_PROBLEM 2102
#define MQRC_PMO_ERROR 2173
#define MQRC_GMO_ERROR 2186
#define MQRC_UNKNOWN_XMIT_Q 2196
#define MQRC_XMIT_Q_USAGE_ERROR 2199
#define MQRC_SELECTOR_NOT_UNIQUE 2305
#define MQRC_INDEX_NOT_PRESENT 2306
#define MQRC_SELECTOR_NOT_PRESENT 2309
#define MQRC_STRING_TRUNCATED 2311
#define MQRC_SELECTOR_WRONG_TYPE 2312
#define MQRC_SYSTEM_BAG_NOT_ALTERABLE 2315
#define MQRC_HBAG_ERROR 2320
#define MQRC_PARAMETER_MISSING 2321
#define MQRC_CMD_SERVER_NOT_AVAILABLE 2322
#define MQRC_BAG_WRONG_TYPE 2326
#define MQRC_SYSTEM_BAG_NOT_DELETABLE 2328
#define MQRCCF_CFH_COMMAND_ERROR 3007
#define MQRCCF_COMMAND_FAILED 3008
#define MQRCCF_CHL_STATUS_NOT_FOUND 3065
#define MQRCCF_CHANNEL_NOT_FOUND 4032

// Open, close, put and get options
#define MQOO_INPUT_AS_Q_DEF 0x00000001
#define MQOO_INPUT_SHARED 0x00000002
#define MQOO_INPUT_EXCLUSIVE 0x00000004
#define MQOO_BROWSE 0x00000008
#define MQOO_OUTPUT 0x00000010
#define MQOO_FAIL_IF_QUIESCING 0x00002000
#define MQCO_NONE 0x00000000
#define MQPMO_SYNCPOINT 0x00000002
#define MQPMO_NO_SYNCPOINT 0x00000004
#define MQGMO_NO_WAIT 0x00000000
#define MQGMO_WAIT 0x00000001
#define MQGMO_SYNCPOINT 0x00000002
#define MQGMO_NO_SYNCPOINT 0x00000004
#define MQGMO_ACCEPT_TRUNCATED_MSG 0x00000040
#define MQWI_UNLIMITED (-1)
#define MQPER_NOT_PERSISTENT 0
#define MQPER_PERSISTENT 1
#define MQPER_PERSISTENCE_AS_Q_DEF 2
#define MQHC_UNUSABLE_HCONN (-1)
#define MQHO_UNUSABLE_HOBJ (-1)

// Object descriptor: which queue to open.
typedef struct tagMQOD {
    MQLONG ObjectType;  // MQOT_Q (1)
    MQCHAR ObjectName[MQ_Q_NAME_LENGTH];
    MQCHAR ObjectQMgrName[MQ_Q_MGR_NAME_LENGTH];
} MQOD;
#define MQOT_Q 1

// Message descriptor.
typedef struct tagMQMD {
    MQLONG Persistence;
    MQBYTE MsgId[MQ_MSG_ID_LENGTH];
    MQBYTE CorrelId[MQ_CORREL_ID_LENGTH];
    MQCHAR Format[MQ_FORMAT_LENGTH];
    MQCHAR PutDate[8];  // YYYYMMDD
    MQCHAR PutTime[8];  // HHMMSSTH
} MQMD;

typedef struct tagMQPMO {
    MQLONG Options;
} MQPMO;

typedef struct tagMQGMO {
    MQLONG Options;
    MQLONG WaitInterval;  // milliseconds, with MQGMO_WAIT
} MQGMO;

// MQAI
#define MQCBO_USER_BAG 0x00000000
#define MQCBO_ADMIN_BAG 0x00000001
#define MQCBO_COMMAND_BAG 0x00000010
#define MQHB_NONE (-2)
#define MQHB_UNUSABLE_HBAG (-1)
#define MQHO_NONE 0
#define MQIND_NONE (-1)
#define MQIND_ALL (-2)
#define MQBL_NULL_TERMINATED (-1)
#define MQHA_BAG_HANDLE 4001
#define MQSEL_ALL_SELECTORS (-30001)
#define MQSEL_ALL_USER_SELECTORS (-30002)
#define MQSEL_ALL_SYSTEM_SELECTORS (-30003)
#define MQIASY_COMP_CODE (-8)
#define MQIASY_REASON (-9)
#define MQCMD_START_CHANNEL 28
#define MQCMD_INQUIRE_CHANNEL_STATUS 42
#define MQCACH_CHANNEL_NAME 3501
#define MQCACH_XMIT_Q_NAME 3505
#define MQCACH_CONNECTION_NAME 3506
#define MQCACH_LAST_MSG_TIME 3524
#define MQCACH_LAST_MSG_DATE 3525
#define MQCACH_CHANNEL_START_TIME 3528
#define MQCACH_CHANNEL_START_DATE 3529
#define MQIACH_CHANNEL_TYPE 1511
#define MQIACH_CHANNEL_STATUS 1527
#define MQ_CONN_NAME_LENGTH 264
#define MQ_DATE_LENGTH 12
#define MQ_TIME_LENGTH 8

// Channel types
#define MQCHT_SENDER 1
#define MQCHT_SERVER 2
#define MQCHT_RECEIVER 3
#define MQCHT_REQUESTER 4

// Channel status values
#define MQCHS_INACTIVE 0
#define MQCHS_BINDING 1
#define MQCHS_STARTING 2
#define MQCHS_RUNNING 3
#define MQCHS_STOPPING 4
#define MQCHS_RETRYING 5
#define MQCHS_STOPPED 6
#define MQCHS_REQUESTING 7
#define MQCHS_PAUSED 8
#define MQCHS_INITIALIZING 13

// MQI
void MQCONN(PMQCHAR pName, PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason);
void MQDISC(PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason);
void MQOPEN(MQHCONN Hconn, PMQVOID pObjDesc, MQLONG Options, PMQHOBJ pHobj, PMQLONG pCompCode,
            PMQLONG pReason);
void MQCLOSE(MQHCONN Hconn, PMQHOBJ pHobj, MQLONG Options, PMQLONG pCompCode, PMQLONG pReason);
void MQPUT(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pPutMsgOpts, MQLONG BufferLength,
           PMQVOID pBuffer, PMQLONG pCompCode, PMQLONG pReason);
void MQGET(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pGetMsgOpts, MQLONG BufferLength,
           PMQVOID pBuffer, PMQLONG pDataLength, PMQLONG pCompCode, PMQLONG pReason);
void MQCMIT(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason);
void MQBACK(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason);

// MQAI
void mqCreateBag(MQLONG Options, PMQHBAG pBag, PMQLONG pCompCode, PMQLONG pReason);
void mqDeleteBag(PMQHBAG pBag, PMQLONG pCompCode, PMQLONG pReason);
void mqAddString(MQHBAG Bag, MQLONG Selector, MQLONG BufferLength, PMQCHAR pBuffer, PMQLONG pCompCode,
                 PMQLONG pReason);
void mqAddInteger(MQHBAG Bag, MQLONG Selector, MQLONG ItemValue, PMQLONG pCompCode, PMQLONG pReason);
void mqExecute(MQHCONN Hconn, MQLONG Command, MQHBAG OptionsBag, MQHBAG AdminBag, MQHBAG ResponseBag,
               MQHOBJ AdminQ, MQHOBJ ResponseQ, PMQLONG pCompCode, PMQLONG pReason);
void mqCountItems(MQHBAG Bag, MQLONG Selector, PMQLONG pItemCount, PMQLONG pCompCode, PMQLONG pReason);
void mqInquireBag(MQHBAG Bag, MQLONG Selector, MQLONG ItemIndex, PMQHBAG pItemValue, PMQLONG pCompCode,
                  PMQLONG pReason);
void mqInquireString(MQHBAG Bag, MQLONG Selector, MQLONG ItemIndex, MQLONG BufferLength, PMQCHAR pBuffer,
                     PMQLONG pStringLength, PMQLONG pCodedCharSetId, PMQLONG pCompCode, PMQLONG pReason);
void mqInquireInteger(MQHBAG Bag, MQLONG Selector, MQLONG ItemIndex, PMQLONG pItemValue, PMQLONG pCompCode,
                      PMQLONG pReason);

// Pointer types for run-time binding.
typedef decltype(&MQCONN) MQCONN_FN;
typedef decltype(&MQDISC) MQDISC_FN;
typedef decltype(&MQOPEN) MQOPEN_FN;
typedef decltype(&MQCLOSE) MQCLOSE_FN;
typedef decltype(&MQPUT) MQPUT_FN;
typedef decltype(&MQGET) MQGET_FN;
typedef decltype(&MQCMIT) MQCMIT_FN;
typedef decltype(&MQBACK) MQBACK_FN;
typedef decltype(&mqCreateBag) MQCREATEBAG_FN;
typedef decltype(&mqDeleteBag) MQDELETEBAG_FN;
typedef decltype(&mqAddString) MQADDSTRING_FN;
typedef decltype(&mqAddInteger) MQADDINTEGER_FN;
typedef decltype(&mqExecute) MQEXECUTE_FN;
typedef decltype(&mqCountItems) MQCOUNTITEMS_FN;
typedef decltype(&mqInquireBag) MQINQUIREBAG_FN;
typedef decltype(&mqInquireString) MQINQUIRESTRING_FN;
typedef decltype(&mqInquireInteger) MQINQUIREINTEGER_FN;

}  // extern "C"
