#pragma once
// The MQI's elementary types and the structures the station and the stand-in pass to MQ, laid out
// field for field as IBM MQ documents them for 64-bit Linux and 64-bit Windows (natural alignment, a
// 32-bit MQLONG, 64-bit pointers), every version up to IBM's current one. Each structure starts
// with StrucId and Version; a caller starts from its *_DEFAULT value (which is version 1, as in MQ)
// and raises Version to reach the fields of later versions. Pointers to structures that nothing
// here builds (MQCD, MQSCO, MQCSP, MQBNO, distribution list records) are kept as opaque pointers.
#include <stddef.h>
#include <stdint.h>

#include "mqstandin/MqiConstants.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t MQLONG;
typedef MQLONG* PMQLONG;
typedef int64_t MQINT64;
typedef MQINT64* PMQINT64;
typedef char MQCHAR;
typedef MQCHAR* PMQCHAR;
typedef unsigned char MQBYTE;
typedef MQBYTE* PMQBYTE;
typedef void* MQPTR;
typedef void* PMQVOID;
typedef MQLONG MQHCONN;
typedef MQHCONN* PMQHCONN;
typedef MQLONG MQHOBJ;
typedef MQHOBJ* PMQHOBJ;
typedef MQINT64 MQHMSG;
typedef MQHMSG* PMQHMSG;
typedef MQLONG MQHBAG;
typedef MQHBAG* PMQHBAG;

// A variable-length string (MQOD version 4's object strings).
typedef struct tagMQCHARV {
    MQPTR VSPtr;
    MQLONG VSOffset;
    MQLONG VSBufSize;
    MQLONG VSLength;
    MQLONG VSCCSID;
} MQCHARV;
typedef MQCHARV* PMQCHARV;
#define MQCHARV_DEFAULT NULL, 0, 0, 0, MQCCSI_APPL

// Connection options for MQCONNX.
typedef struct tagMQCNO {
    MQCHAR StrucId[4];
    MQLONG Version;
    MQLONG Options;
    // version 2
    MQLONG ClientConnOffset;
    MQPTR ClientConnPtr;  // MQCD of a client connection
    // version 3
    MQBYTE ConnTag[MQ_CONN_TAG_LENGTH];
    // version 4
    MQPTR SSLConfigPtr;  // MQSCO
    MQLONG SSLConfigOffset;
    // version 5
    MQBYTE ConnectionId[MQ_CONNECTION_ID_LENGTH];
    MQLONG SecurityParmsOffset;
    MQPTR SecurityParmsPtr;  // MQCSP
    // version 6
    PMQCHAR CCDTUrlPtr;
    MQLONG CCDTUrlOffset;
    MQLONG CCDTUrlLength;
    MQBYTE Reserved[8];
    // version 7
    MQCHAR ApplName[MQ_APPL_NAME_LENGTH];
    MQBYTE Reserved2[4];
    // version 8
    MQPTR BalanceParmsPtr;  // MQBNO
    MQLONG BalanceParmsOffset;
    MQBYTE Reserved3[4];
} MQCNO;
typedef MQCNO* PMQCNO;

// Object descriptor: which object MQOPEN and MQPUT1 address.
typedef struct tagMQOD {
    MQCHAR StrucId[4];
    MQLONG Version;
    MQLONG ObjectType;
    MQCHAR ObjectName[MQ_Q_NAME_LENGTH];
    MQCHAR ObjectQMgrName[MQ_Q_MGR_NAME_LENGTH];
    MQCHAR DynamicQName[MQ_Q_NAME_LENGTH];
    MQCHAR AlternateUserId[MQ_USER_ID_LENGTH];
    // version 2: distribution lists
    MQLONG RecsPresent;
    MQLONG KnownDestCount;
    MQLONG UnknownDestCount;
    MQLONG InvalidDestCount;
    MQLONG ObjectRecOffset;
    MQLONG ResponseRecOffset;
    MQPTR ObjectRecPtr;
    MQPTR ResponseRecPtr;
    // version 3
    MQBYTE AlternateSecurityId[MQ_SECURITY_ID_LENGTH];
    MQCHAR ResolvedQName[MQ_Q_NAME_LENGTH];
    MQCHAR ResolvedQMgrName[MQ_Q_MGR_NAME_LENGTH];
    // version 4
    MQCHARV ObjectString;
    MQCHARV SelectionString;
    MQCHARV ResObjectString;
    MQLONG ResolvedType;
} MQOD;
typedef MQOD* PMQOD;

// Message descriptor.
typedef struct tagMQMD {
    MQCHAR StrucId[4];
    MQLONG Version;
    MQLONG Report;
    MQLONG MsgType;
    MQLONG Expiry;  // tenths of a second; MQEI_UNLIMITED
    MQLONG Feedback;
    MQLONG Encoding;
    MQLONG CodedCharSetId;
    MQCHAR Format[MQ_FORMAT_LENGTH];
    MQLONG Priority;
    MQLONG Persistence;
    MQBYTE MsgId[MQ_MSG_ID_LENGTH];
    MQBYTE CorrelId[MQ_CORREL_ID_LENGTH];
    MQLONG BackoutCount;
    MQCHAR ReplyToQ[MQ_Q_NAME_LENGTH];
    MQCHAR ReplyToQMgr[MQ_Q_MGR_NAME_LENGTH];
    MQCHAR UserIdentifier[MQ_USER_ID_LENGTH];
    MQBYTE AccountingToken[MQ_ACCOUNTING_TOKEN_LENGTH];
    MQCHAR ApplIdentityData[MQ_APPL_IDENTITY_DATA_LENGTH];
    MQLONG PutApplType;
    MQCHAR PutApplName[MQ_PUT_APPL_NAME_LENGTH];
    MQCHAR PutDate[MQ_PUT_DATE_LENGTH];  // GMT YYYYMMDD
    MQCHAR PutTime[MQ_PUT_TIME_LENGTH];  // GMT HHMMSSTH
    MQCHAR ApplOriginData[MQ_APPL_ORIGIN_DATA_LENGTH];
    // version 2: groups and segments
    MQBYTE GroupId[MQ_GROUP_ID_LENGTH];
    MQLONG MsgSeqNumber;
    MQLONG Offset;
    MQLONG MsgFlags;
    MQLONG OriginalLength;
} MQMD;
typedef MQMD* PMQMD;

// Put-message options.
typedef struct tagMQPMO {
    MQCHAR StrucId[4];
    MQLONG Version;
    MQLONG Options;
    MQLONG Timeout;
    MQHOBJ Context;
    MQLONG KnownDestCount;
    MQLONG UnknownDestCount;
    MQLONG InvalidDestCount;
    MQCHAR ResolvedQName[MQ_Q_NAME_LENGTH];
    MQCHAR ResolvedQMgrName[MQ_Q_MGR_NAME_LENGTH];
    // version 2: distribution lists
    MQLONG RecsPresent;
    MQLONG PutMsgRecFields;
    MQLONG PutMsgRecOffset;
    MQLONG ResponseRecOffset;
    MQPTR PutMsgRecPtr;
    MQPTR ResponseRecPtr;
    // version 3: message handles
    MQHMSG OriginalMsgHandle;
    MQHMSG NewMsgHandle;
    MQLONG Action;
    MQLONG PubLevel;
} MQPMO;
typedef MQPMO* PMQPMO;

// Get-message options.
typedef struct tagMQGMO {
    MQCHAR StrucId[4];
    MQLONG Version;
    MQLONG Options;
    MQLONG WaitInterval;  // milliseconds, with MQGMO_WAIT
    MQLONG Signal1;
    MQLONG Signal2;
    MQCHAR ResolvedQName[MQ_Q_NAME_LENGTH];
    // version 2
    MQLONG MatchOptions;
    MQCHAR GroupStatus;
    MQCHAR SegmentStatus;
    MQCHAR Segmentation;
    MQCHAR Reserved1;
    // version 3
    MQBYTE MsgToken[MQ_MSG_TOKEN_LENGTH];
    MQLONG ReturnedLength;
    // version 4
    MQLONG Reserved2;
    MQHMSG MsgHandle;
} MQGMO;
typedef MQGMO* PMQGMO;

// Structure identifiers, versions and the length of each version.
#define MQCNO_STRUC_ID "CNO "
#define MQCNO_STRUC_ID_ARRAY 'C', 'N', 'O', ' '
#define MQCNO_VERSION_1 1
#define MQCNO_VERSION_2 2
#define MQCNO_VERSION_3 3
#define MQCNO_VERSION_4 4
#define MQCNO_VERSION_5 5
#define MQCNO_VERSION_6 6
#define MQCNO_VERSION_7 7
#define MQCNO_VERSION_8 8
#define MQCNO_CURRENT_VERSION 8
#define MQCNO_LENGTH_1 12
#define MQCNO_LENGTH_2 24
#define MQCNO_LENGTH_3 152
#define MQCNO_LENGTH_4 168
#define MQCNO_LENGTH_5 200
#define MQCNO_LENGTH_6 224
#define MQCNO_LENGTH_7 256
#define MQCNO_LENGTH_8 272
#define MQCNO_CURRENT_LENGTH 272

#define MQOD_STRUC_ID "OD  "
#define MQOD_STRUC_ID_ARRAY 'O', 'D', ' ', ' '
#define MQOD_VERSION_1 1
#define MQOD_VERSION_2 2
#define MQOD_VERSION_3 3
#define MQOD_VERSION_4 4
#define MQOD_CURRENT_VERSION 4
#define MQOD_LENGTH_1 168
#define MQOD_LENGTH_2 208
#define MQOD_LENGTH_3 344
#define MQOD_LENGTH_4 424
#define MQOD_CURRENT_LENGTH 424

#define MQMD_STRUC_ID "MD  "
#define MQMD_STRUC_ID_ARRAY 'M', 'D', ' ', ' '
#define MQMD_VERSION_1 1
#define MQMD_VERSION_2 2
#define MQMD_CURRENT_VERSION 2
#define MQMD_LENGTH_1 324
#define MQMD_LENGTH_2 364
#define MQMD_CURRENT_LENGTH 364

#define MQPMO_STRUC_ID "PMO "
#define MQPMO_STRUC_ID_ARRAY 'P', 'M', 'O', ' '
#define MQPMO_VERSION_1 1
#define MQPMO_VERSION_2 2
#define MQPMO_VERSION_3 3
#define MQPMO_CURRENT_VERSION 3
#define MQPMO_LENGTH_1 128
#define MQPMO_LENGTH_2 160
#define MQPMO_LENGTH_3 184
#define MQPMO_CURRENT_LENGTH 184

#define MQGMO_STRUC_ID "GMO "
#define MQGMO_STRUC_ID_ARRAY 'G', 'M', 'O', ' '
#define MQGMO_VERSION_1 1
#define MQGMO_VERSION_2 2
#define MQGMO_VERSION_3 3
#define MQGMO_VERSION_4 4
#define MQGMO_CURRENT_VERSION 4
#define MQGMO_LENGTH_1 72
#define MQGMO_LENGTH_2 80
#define MQGMO_LENGTH_3 100
#define MQGMO_LENGTH_4 112
#define MQGMO_CURRENT_LENGTH 112

// Fixed values of byte and character fields.
#define MQ_BLANKS_4 ' ', ' ', ' ', ' '
#define MQ_BLANKS_28 MQ_BLANKS_4, MQ_BLANKS_4, MQ_BLANKS_4, MQ_BLANKS_4, MQ_BLANKS_4, MQ_BLANKS_4, MQ_BLANKS_4
#define MQAN_NONE_ARRAY MQ_BLANKS_28
#define MQFMT_NONE "        "
#define MQFMT_NONE_ARRAY MQ_BLANKS_4, MQ_BLANKS_4
#define MQFMT_STRING "MQSTR   "
#define MQFMT_STRING_ARRAY 'M', 'Q', 'S', 'T', 'R', ' ', ' ', ' '
#define MQMI_NONE_ARRAY 0
#define MQCI_NONE_ARRAY 0
#define MQGI_NONE_ARRAY 0
#define MQACT_NONE_ARRAY 0
#define MQCT_NONE_ARRAY 0
#define MQCONNID_NONE_ARRAY 0
#define MQSID_NONE_ARRAY 0
#define MQMTOK_NONE_ARRAY 0

// Initial values, used as `MQMD md = {MQMD_DEFAULT};`. Each is version 1 of its structure, with the
// later versions' fields at their documented initial values.
// clang-format off
#define MQCNO_DEFAULT                                                                         \
    {MQCNO_STRUC_ID_ARRAY}, MQCNO_VERSION_1, MQCNO_NONE, 0, NULL, {MQCT_NONE_ARRAY}, NULL, 0, \
        {MQCONNID_NONE_ARRAY}, 0, NULL, NULL, 0, 0, {0}, \
        {MQAN_NONE_ARRAY}, {0}, NULL, 0, {0}
// clang-format on

#define MQOD_DEFAULT                                                                                    \
    {MQOD_STRUC_ID_ARRAY}, MQOD_VERSION_1, MQOT_Q, {""}, {""}, {"AMQ.*"}, {""}, 0, 0, 0, 0, 0, 0, NULL, \
        NULL, {MQSID_NONE_ARRAY}, {""}, {""}, {MQCHARV_DEFAULT}, {MQCHARV_DEFAULT}, {MQCHARV_DEFAULT},  \
        MQOT_NONE

#define MQMD_DEFAULT                                                                                         \
    {MQMD_STRUC_ID_ARRAY}, MQMD_VERSION_1, MQRO_NONE, MQMT_DATAGRAM, MQEI_UNLIMITED, MQFB_NONE,              \
        MQENC_NATIVE, MQCCSI_Q_MGR, {MQFMT_NONE_ARRAY}, MQPRI_PRIORITY_AS_Q_DEF, MQPER_PERSISTENCE_AS_Q_DEF, \
        {MQMI_NONE_ARRAY}, {MQCI_NONE_ARRAY}, 0, {""}, {""}, {""}, {MQACT_NONE_ARRAY}, {""},                 \
        MQAT_NO_CONTEXT, {""}, {""}, {""}, {""}, {MQGI_NONE_ARRAY}, 1, 0, MQMF_NONE, MQOL_UNDEFINED

#define MQPMO_DEFAULT                                                                                        \
    {MQPMO_STRUC_ID_ARRAY}, MQPMO_VERSION_1, MQPMO_NONE, (-1), 0, 0, 0, 0, {""}, {""}, 0, MQPMRF_NONE, 0, 0, \
        NULL, NULL, MQHM_NONE, MQHM_NONE, MQACTP_NEW, 9

#define MQGMO_DEFAULT                                                                                       \
    {MQGMO_STRUC_ID_ARRAY}, MQGMO_VERSION_1, (MQGMO_NO_WAIT + MQGMO_PROPERTIES_AS_Q_DEF), 0, 0, 0, {""},    \
        (MQMO_MATCH_MSG_ID + MQMO_MATCH_CORREL_ID), MQGS_NOT_IN_GROUP, MQSS_NOT_A_SEGMENT, MQSEG_INHIBITED, \
        ' ', {MQMTOK_NONE_ARRAY}, MQRL_UNDEFINED, 0, MQHM_NONE

#ifdef __cplusplus
}  // extern "C"
#endif

// The layouts above hold for 64-bit platforms only; the version lengths are checked here against
// the fields that begin and end each version.
#define MQ_FIELD_END(type, field) (offsetof(type, field) + sizeof(((type*)0)->field))
#define MQ_VERSION_ENDS_AT(type, lastField, length) \
    (MQ_FIELD_END(type, lastField) <= (length) && (length) < MQ_FIELD_END(type, lastField) + 8)

#ifdef __cplusplus
#define MQ_STATIC_ASSERT static_assert
#else
#define MQ_STATIC_ASSERT _Static_assert
#endif
MQ_STATIC_ASSERT(sizeof(void*) == 8, "the MQI layouts are declared for 64-bit platforms");
MQ_STATIC_ASSERT(sizeof(MQCHARV) == 24, "MQCHARV");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQCNO, Options, MQCNO_LENGTH_1), "MQCNO version 1");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQCNO, ClientConnPtr, MQCNO_LENGTH_2), "MQCNO version 2");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQCNO, ConnTag, MQCNO_LENGTH_3), "MQCNO version 3");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQCNO, SSLConfigOffset, MQCNO_LENGTH_4), "MQCNO version 4");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQCNO, SecurityParmsPtr, MQCNO_LENGTH_5), "MQCNO version 5");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQCNO, Reserved, MQCNO_LENGTH_6), "MQCNO version 6");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQCNO, Reserved2, MQCNO_LENGTH_7), "MQCNO version 7");
MQ_STATIC_ASSERT(sizeof(MQCNO) == MQCNO_LENGTH_8, "MQCNO version 8");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQOD, AlternateUserId, MQOD_LENGTH_1), "MQOD version 1");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQOD, ResponseRecPtr, MQOD_LENGTH_2), "MQOD version 2");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQOD, ResolvedQMgrName, MQOD_LENGTH_3), "MQOD version 3");
MQ_STATIC_ASSERT(sizeof(MQOD) == MQOD_LENGTH_4, "MQOD version 4");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQMD, ApplOriginData, MQMD_LENGTH_1), "MQMD version 1");
MQ_STATIC_ASSERT(sizeof(MQMD) == MQMD_LENGTH_2, "MQMD version 2");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQPMO, ResolvedQMgrName, MQPMO_LENGTH_1), "MQPMO version 1");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQPMO, ResponseRecPtr, MQPMO_LENGTH_2), "MQPMO version 2");
MQ_STATIC_ASSERT(sizeof(MQPMO) == MQPMO_LENGTH_3, "MQPMO version 3");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQGMO, ResolvedQName, MQGMO_LENGTH_1), "MQGMO version 1");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQGMO, Reserved1, MQGMO_LENGTH_2), "MQGMO version 2");
MQ_STATIC_ASSERT(MQ_VERSION_ENDS_AT(MQGMO, ReturnedLength, MQGMO_LENGTH_3), "MQGMO version 3");
MQ_STATIC_ASSERT(sizeof(MQGMO) == MQGMO_LENGTH_4, "MQGMO version 4");
