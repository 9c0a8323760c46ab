// A program written for IBM MQ, and only against the project's MQI declaration: it is linked with
// -lmqm_r like any IBM MQ program and runs against whatever library that name finds at run time (the
// stand-in, through the links of bin/mqm/ on LD_LIBRARY_PATH). It checks the codes and fields IBM MQ
// documents for put, get, syncpoint, backout, truncation and inquire on queue QPROG (MAXMSGL 100) of
// the queue manager named as its argument, and prints one line per check and the count.
#include <time.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "mqstandin/MqApi.h"

namespace {

// Runs one long scenario in which later checks rely on the queue contents that earlier steps left,
// so steps cannot be moved freely. Mq wraps one connection and keeps the completion and reason
// code of its latest call; main checks them before the next call overwrites them. MQI calls that
// main makes itself with mq.hconn report into the same two members. These counters gather the
// results and decide the exit status. QPROG must be empty at the start, as the depth check counts
// on exactly two messages.
int passed = 0, failed = 0;

void Check(bool ok, const char* what, long got = 0, long want = 0) {
    if (ok) {
        ++passed;
        std::printf("ok: %s\n", what);
    } else {
        ++failed;
        std::printf("FAILED: %s (got %ld, want %ld)\n", what, got, want);
    }
}

// Both codes must match for a pass, but the numbers printed on failure are the reason codes.
void CheckCodes(const char* what, MQLONG cc, MQLONG rc, MQLONG wantCc, MQLONG wantRc) {
    Check(cc == wantCc && rc == wantRc, what, rc, wantRc);
}

// MQ character fields are padded with blanks and carry no terminating null, so "QPROG" in a
// 48-byte name is five letters and 43 blanks.
void Field(MQCHAR* field, std::size_t width, const char* text) {
    std::memset(field, ' ', width);
    std::memcpy(field, text, std::strlen(text));
}

// Undoes the padding of Field. In an all-blank field find_last_not_of gives npos, which plus 1
// wraps to 0, so the result is empty.
std::string Text(const MQCHAR* field, std::size_t width) {
    std::string s(field, width);
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

struct Mq {
    // Stays at this value when the connect fails, which tells the destructor that there is nothing
    // to disconnect.
    MQHCONN hconn = MQHC_UNUSABLE_HCONN;
    MQLONG cc = 0, rc = 0;

    explicit Mq(const char* qmgr) {
        char name[MQ_Q_MGR_NAME_LENGTH];
        Field(name, sizeof name, qmgr);
        MQCNO cno = {MQCNO_DEFAULT};
        cno.Version = MQCNO_VERSION_5;
        // A shared handle can be used by other threads of the process, with calls waiting for one
        // another; the MQGET from a second thread near the end needs this. It also lets this
        // thread hold two separate connections, mq and other, at once.
        cno.Options = MQCNO_HANDLE_SHARE_BLOCK;
        MQCONNX(name, &cno, &hconn, &cc, &rc);
    }
    ~Mq() {
        if (hconn != MQHC_UNUSABLE_HCONN) MQDISC(&hconn, &cc, &rc);
    }
    // On failure the unusable handle is returned and the reason is in rc. Handles are not closed
    // one by one: MQDISC closes those still open.
    MQHOBJ Open(const char* queue, MQLONG options) {
        MQOD od = {MQOD_DEFAULT};
        od.Version = MQOD_VERSION_3;
        Field(od.ObjectName, MQ_Q_NAME_LENGTH, queue);
        MQHOBJ hobj = MQHO_UNUSABLE_HOBJ;
        MQOPEN(hconn, &od, options, &hobj, &cc, &rc);
        return hobj;
    }
    // A caller who passes md gets back what the queue manager fills in, such as MsgId and PutDate;
    // otherwise a default descriptor is used and dropped. The const_cast is there because MQPUT
    // declares its buffer non-const, though it only reads it.
    void Put(MQHOBJ hobj, const std::string& data, MQLONG options = MQPMO_NO_SYNCPOINT, MQMD* md = nullptr) {
        MQMD own = {MQMD_DEFAULT};
        MQPMO pmo = {MQPMO_DEFAULT};
        pmo.Options = options;
        MQPUT(hconn, hobj, md ? md : &own, &pmo, static_cast<MQLONG>(data.size()),
              const_cast<char*>(data.data()), &cc, &rc);
    }
    // Does not wait for a message: without MQGMO_WAIT an empty queue gives MQRC_NO_MSG_AVAILABLE
    // at once, which many checks below rely on.
    std::string Get(MQHOBJ hobj, MQLONG options = MQGMO_NO_SYNCPOINT, MQLONG room = 1000, MQMD* md = nullptr,
                    MQLONG* length = nullptr) {
        MQMD own = {MQMD_DEFAULT};
        MQGMO gmo = {MQGMO_DEFAULT};
        gmo.Version = MQGMO_VERSION_4;
        gmo.Options = options;
        // Takes the next message whatever MsgId or CorrelId the descriptor holds. MQ reads this
        // field only from version 2 of the structure on.
        gmo.MatchOptions = MQMO_NONE;
        std::string buffer(static_cast<std::size_t>(room), '\0');
        MQLONG dataLength = 0;
        MQGET(hconn, hobj, md ? md : &own, &gmo, room, buffer.data(), &dataLength, &cc, &rc);
        if (length) *length = dataLength;
        // dataLength is the length of the whole message and may exceed the buffer: 10 bytes with
        // room for 4 give min(10, 4) = 4 characters. A warning still returns data; only a failure
        // gives an empty string.
        return cc == MQCC_FAILED ? std::string() : buffer.substr(0, std::min(dataLength, room));
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mqi_program QMGR   (queue QPROG with MAXMSGL(100) must exist)\n");
        return 2;
    }
    const char* qmgr = argv[1];
    {
        Mq nowhere("QMNOWHERE");
        CheckCodes("MQCONNX to an unknown queue manager", nowhere.cc, nowhere.rc, MQCC_FAILED,
                   MQRC_Q_MGR_NAME_ERROR);
    }
    Mq mq(qmgr);
    CheckCodes("MQCONNX", mq.cc, mq.rc, MQCC_OK, MQRC_NONE);
    if (mq.cc != MQCC_OK) return 1;

    mq.Open("QNOWHERE", MQOO_OUTPUT);
    CheckCodes("MQOPEN of an unknown queue", mq.cc, mq.rc, MQCC_FAILED, MQRC_UNKNOWN_OBJECT_NAME);
    MQHOBJ q = mq.Open("QPROG", MQOO_INPUT_SHARED | MQOO_OUTPUT | MQOO_INQUIRE | MQOO_FAIL_IF_QUIESCING);
    CheckCodes("MQOPEN for input, output and inquire", mq.cc, mq.rc, MQCC_OK, MQRC_NONE);
    // A handle carries just the rights asked for at open. This one lacks input and inquire, so it
    // serves both the refused MQGET here and the refused MQINQ below.
    MQHOBJ outOnly = mq.Open("QPROG", MQOO_OUTPUT);
    mq.Get(outOnly);
    CheckCodes("MQGET on a queue not open for input", mq.cc, mq.rc, MQCC_FAILED, MQRC_NOT_OPEN_FOR_INPUT);
    MQHOBJ inOnly = mq.Open("QPROG", MQOO_INPUT_AS_Q_DEF);
    mq.Put(inOnly, "x");
    CheckCodes("MQPUT on a queue not open for output", mq.cc, mq.rc, MQCC_FAILED, MQRC_NOT_OPEN_FOR_OUTPUT);
    MQLONG selector = MQIA_CURRENT_Q_DEPTH, value = -1;
    MQINQ(mq.hconn, outOnly, 1, &selector, 1, &value, 0, nullptr, &mq.cc, &mq.rc);
    CheckCodes("MQINQ on a queue not open for inquire", mq.cc, mq.rc, MQCC_FAILED, MQRC_NOT_OPEN_FOR_INQUIRE);

    // Every field a putter sets comes back; MQ fills MsgId, the context and the GMT put time.
    MQMD put = {MQMD_DEFAULT};
    put.MsgType = MQMT_REQUEST;
    put.Priority = 7;
    put.Persistence = MQPER_PERSISTENT;
    put.CodedCharSetId = 1386;
    put.Encoding = MQENC_NATIVE;
    // Expiry counts tenths of a second, so 600000 is 60000 seconds, well beyond the length of this
    // run.
    put.Expiry = 600000;
    std::memcpy(put.Format, MQFMT_STRING, MQ_FORMAT_LENGTH);
    // The text is exactly 24 characters, the full width of CorrelId, so no terminating null is
    // copied.
    std::memcpy(put.CorrelId, "CORRELATION-0001--------", MQ_CORREL_ID_LENGTH);
    Field(put.ReplyToQ, MQ_Q_NAME_LENGTH, "QREPLY");
    Field(put.ReplyToQMgr, MQ_Q_MGR_NAME_LENGTH, "QMREPLY");
    // The new MsgId is written back into put, where it is compared with the second message's and
    // later with the one got.
    mq.Put(q, "request one", MQPMO_NO_SYNCPOINT | MQPMO_NEW_MSG_ID, &put);
    CheckCodes("MQPUT with a full descriptor", mq.cc, mq.rc, MQCC_OK, MQRC_NONE);
    MQMD second = {MQMD_DEFAULT};
    mq.Put(q, "plain", MQPMO_NO_SYNCPOINT, &second);
    Check(std::memcmp(put.MsgId, second.MsgId, MQ_MSG_ID_LENGTH) != 0, "each put gets its own MsgId");
    // Eight digits and the terminating null. PutDate itself has no null, hence the explicit length
    // 8 in the comparison.
    char today[9];
    time_t now = time(nullptr);
    struct tm gmt;
    gmtime_r(&now, &gmt);
    strftime(today, sizeof today, "%Y%m%d", &gmt);
    Check(std::string(put.PutDate, 8) == today, "PutDate is today's GMT date");
    Check(Text(put.PutApplName, MQ_PUT_APPL_NAME_LENGTH) == "mqi_program", "PutApplName names the program");

    selector = MQIA_CURRENT_Q_DEPTH;
    MQLONG selectors[] = {MQIA_CURRENT_Q_DEPTH, MQIA_MAX_MSG_LENGTH, MQCA_Q_NAME};
    MQLONG ints[2] = {-1, -1};
    char names[MQ_Q_NAME_LENGTH];
    // Integer attributes land in ints in the order of their selectors, depth first and then
    // MAXMSGL, while character attributes go to the separate names buffer.
    MQINQ(mq.hconn, q, 3, selectors, 2, ints, sizeof names, names, &mq.cc, &mq.rc);
    CheckCodes("MQINQ", mq.cc, mq.rc, MQCC_OK, MQRC_NONE);
    Check(ints[0] == 2, "MQINQ: current depth", ints[0], 2);
    Check(ints[1] == 100, "MQINQ: the queue's MAXMSGL", ints[1], 100);
    Check(Text(names, sizeof names) == "QPROG", "MQINQ: the queue's name");
    selector = 99999;
    MQINQ(mq.hconn, q, 1, &selector, 1, ints, 0, nullptr, &mq.cc, &mq.rc);
    CheckCodes("MQINQ of an unknown selector", mq.cc, mq.rc, MQCC_FAILED, MQRC_SELECTOR_ERROR);

    MQMD got = {MQMD_DEFAULT};
    // MsgSeqNumber and OriginalLength exist only from version 2 of the descriptor on, and both are
    // checked below.
    got.Version = MQMD_VERSION_2;
    std::string body = mq.Get(q, MQGMO_NO_SYNCPOINT, 1000, &got);
    CheckCodes("MQGET", mq.cc, mq.rc, MQCC_OK, MQRC_NONE);
    Check(body == "request one", "the higher priority comes first");
    Check(got.Priority == 7 && got.Persistence == MQPER_PERSISTENT && got.MsgType == MQMT_REQUEST,
          "priority, persistence and message type are kept");
    Check(got.CodedCharSetId == 1386 && got.Encoding == MQENC_NATIVE, "CCSID and encoding are kept");
    Check(std::memcmp(got.Format, MQFMT_STRING, MQ_FORMAT_LENGTH) == 0, "the format is kept");
    Check(std::memcmp(got.CorrelId, put.CorrelId, MQ_CORREL_ID_LENGTH) == 0 &&
              std::memcmp(got.MsgId, put.MsgId, MQ_MSG_ID_LENGTH) == 0,
          "MsgId and CorrelId are kept");
    Check(Text(got.ReplyToQ, MQ_Q_NAME_LENGTH) == "QREPLY" &&
              Text(got.ReplyToQMgr, MQ_Q_MGR_NAME_LENGTH) == "QMREPLY",
          "reply-to queue and queue manager are kept");
    Check(got.Expiry > 0 && got.Expiry <= 600000, "the expiry comes back, less the time on the queue",
          got.Expiry);
    Check(got.BackoutCount == 0 && got.MsgSeqNumber == 1 && got.OriginalLength == MQOL_UNDEFINED,
          "backout count 0 and the version-2 fields");
    // Empties the queue, so that the checks for no message below cannot be met by a leftover.
    mq.Get(q);  // "plain"

    // Syncpoint: a put in a unit is seen by no one until the commit; a second connection's get
    // of a message held by the unit finds nothing at once.
    Mq other(qmgr);
    MQHOBJ otherQ = other.Open("QPROG", MQOO_INPUT_SHARED);
    mq.Put(q, "in the unit", MQPMO_SYNCPOINT);
    CheckCodes("MQPUT under syncpoint", mq.cc, mq.rc, MQCC_OK, MQRC_NONE);
    other.Get(otherQ);
    CheckCodes("an uncommitted put is not there for another connection", other.cc, other.rc, MQCC_FAILED,
               MQRC_NO_MSG_AVAILABLE);
    MQCMIT(mq.hconn, &mq.cc, &mq.rc);
    CheckCodes("MQCMIT", mq.cc, mq.rc, MQCC_OK, MQRC_NONE);
    // The get holds the message in the open unit until MQBACK returns it to the queue and raises
    // its BackoutCount from 0 to 1.
    mq.Get(q, MQGMO_SYNCPOINT);
    CheckCodes("MQGET under syncpoint", mq.cc, mq.rc, MQCC_OK, MQRC_NONE);
    other.Get(otherQ);
    CheckCodes("a message got in an open unit is not there for another connection", other.cc, other.rc,
               MQCC_FAILED, MQRC_NO_MSG_AVAILABLE);
    MQBACK(mq.hconn, &mq.cc, &mq.rc);
    CheckCodes("MQBACK", mq.cc, mq.rc, MQCC_OK, MQRC_NONE);
    MQMD again = {MQMD_DEFAULT};
    // Taken outside syncpoint, so the message leaves for good and the truncation checks start from
    // an empty queue.
    body = other.Get(otherQ, MQGMO_NO_SYNCPOINT, 1000, &again);
    Check(body == "in the unit" && again.BackoutCount == 1, "backed out: the message is back, BackoutCount 1",
          again.BackoutCount, 1);

    // Truncation: refused and kept without MQGMO_ACCEPT_TRUNCATED_MSG, taken with it.
    mq.Put(q, "0123456789");
    MQLONG length = 0;
    // With room for 4 of 10 bytes and no leave to truncate, the message stays on the queue, and
    // the next get meets the same one.
    mq.Get(q, MQGMO_NO_SYNCPOINT, 4, nullptr, &length);
    CheckCodes("a message longer than the buffer", mq.cc, mq.rc, MQCC_WARNING, MQRC_TRUNCATED_MSG_FAILED);
    Check(length == 10, "DataLength tells the whole length", length, 10);
    body = mq.Get(q, MQGMO_NO_SYNCPOINT | MQGMO_ACCEPT_TRUNCATED_MSG, 4);
    CheckCodes("truncation accepted", mq.cc, mq.rc, MQCC_WARNING, MQRC_TRUNCATED_MSG_ACCEPTED);
    Check(body == "0123", "the first bytes are given");
    mq.Get(q);
    CheckCodes("the truncated message is gone", mq.cc, mq.rc, MQCC_FAILED, MQRC_NO_MSG_AVAILABLE);

    // One byte over the limit of 100. The refused put leaves nothing on the queue.
    mq.Put(q, std::string(101, 'x'));
    CheckCodes("a message longer than the queue's MAXMSGL", mq.cc, mq.rc, MQCC_FAILED,
               MQRC_MSG_TOO_BIG_FOR_Q);
    MQMD bad = {MQMD_DEFAULT};
    bad.StrucId[0] = 'X';
    mq.Put(q, "x", MQPMO_NO_SYNCPOINT, &bad);
    CheckCodes("a descriptor with a wrong StrucId", mq.cc, mq.rc, MQCC_FAILED, MQRC_MD_ERROR);

    {
        MQOD od = {MQOD_DEFAULT};
        Field(od.ObjectName, MQ_Q_NAME_LENGTH, "QPROG");
        MQMD md = {MQMD_DEFAULT};
        MQPMO pmo = {MQPMO_DEFAULT};
        char data[] = "put1";
        // MQPUT1 needs no open handle. The length 4 leaves out the terminating null of data, and
        // the message is the one the thread below gets.
        MQPUT1(mq.hconn, &od, &md, &pmo, 4, data, &mq.cc, &mq.rc);
        CheckCodes("MQPUT1", mq.cc, mq.rc, MQCC_OK, MQRC_NONE);
    }
    // The handle serves any thread of the process.
    MQLONG threadCc = -1, threadRc = -1;
    // The lambda refers to local variables and is joined at once, so they outlive the thread and
    // the codes are set before they are checked.
    std::thread([&] {
        MQMD md = {MQMD_DEFAULT};
        MQGMO gmo = {MQGMO_DEFAULT};
        char buffer[16];
        MQLONG dataLength = 0;
        MQGET(mq.hconn, q, &md, &gmo, sizeof buffer, buffer, &dataLength, &threadCc, &threadRc);
    }).join();
    CheckCodes("MQGET from another thread", threadCc, threadRc, MQCC_OK, MQRC_NONE);

    MQHOBJ sub = MQHO_UNUSABLE_HOBJ, hsub = MQHO_UNUSABLE_HOBJ;
    // Expects a library that turns the verb down as such, so no subscription descriptor is
    // prepared.
    MQSUB(mq.hconn, nullptr, &sub, &hsub, &mq.cc, &mq.rc);
    CheckCodes("a verb the library does not offer", mq.cc, mq.rc, MQCC_FAILED, MQRC_FUNCTION_NOT_SUPPORTED);

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
