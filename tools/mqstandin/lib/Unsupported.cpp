// The MQI verbs the stand-in does not offer. They are exported all the same, with IBM's signatures:
// client libraries bind every MQI name when they load the library and fail (or crash) on a missing
// one. Each answers as MQ answers a function it does not support, and touches none of its arguments
// but the two codes.
#include "Runtime.h"
#include "mqstandin/MqApi.h"

using mqstandin::lib::SetCodes;

namespace {
void NotSupported(PMQLONG cc, PMQLONG rc) {
    SetCodes(cc, rc, MQCC_FAILED, MQRC_FUNCTION_NOT_SUPPORTED);
}
}  // namespace

extern "C" {

void MQSTAT(MQHCONN, MQLONG, PMQVOID, PMQLONG pCompCode, PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQSUB(MQHCONN, PMQVOID, PMQHOBJ, PMQHOBJ, PMQLONG pCompCode, PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQSUBRQ(MQHCONN, MQHOBJ, MQLONG, PMQVOID, PMQLONG pCompCode, PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQCB(MQHCONN, MQLONG, PMQVOID, MQHOBJ, PMQVOID, PMQVOID, PMQLONG pCompCode, PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQCTL(MQHCONN, MQLONG, PMQVOID, PMQLONG pCompCode, PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQCRTMH(MQHCONN, PMQVOID, PMQHMSG, PMQLONG pCompCode, PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQDLTMH(MQHCONN, PMQHMSG, PMQVOID, PMQLONG pCompCode, PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQSETMP(MQHCONN, MQHMSG, PMQVOID, PMQCHARV, PMQVOID, MQLONG, MQLONG, PMQVOID, PMQLONG pCompCode,
             PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQINQMP(MQHCONN, MQHMSG, PMQVOID, PMQCHARV, PMQVOID, PMQLONG, MQLONG, PMQVOID, PMQLONG,
             PMQLONG pCompCode, PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQDLTMP(MQHCONN, MQHMSG, PMQVOID, PMQCHARV, PMQLONG pCompCode, PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQMHBUF(MQHCONN, MQHMSG, PMQVOID, PMQCHARV, PMQVOID, MQLONG, PMQVOID, PMQLONG, PMQLONG pCompCode,
             PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQBUFMH(MQHCONN, MQHMSG, PMQVOID, PMQVOID, MQLONG, PMQVOID, PMQLONG, PMQLONG pCompCode,
             PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQXCNVC(MQHCONN, MQLONG, MQLONG, MQLONG, PMQCHAR, MQLONG, MQLONG, PMQCHAR, PMQLONG, PMQLONG pCompCode,
             PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}
void MQSET(MQHCONN, MQHOBJ, MQLONG, PMQLONG, MQLONG, PMQLONG, MQLONG, PMQCHAR, PMQLONG pCompCode,
           PMQLONG pReason) {
    NotSupported(pCompCode, pReason);
}

}  // extern "C"
