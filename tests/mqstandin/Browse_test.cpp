// Browsing through the built library: MQOO_BROWSE with MQGMO_BROWSE_FIRST and MQGMO_BROWSE_NEXT copy
// the messages in the order gets take them and leave them as they were.
#include "StandinFixture.h"

namespace mqstandin_test {
namespace {

using Browse = StandinTest;

constexpr MQLONG kFirst = MQGMO_BROWSE_FIRST | MQGMO_NO_WAIT;
constexpr MQLONG kNext = MQGMO_BROWSE_NEXT | MQGMO_NO_WAIT;

Codes PutWithPriority(const Api& api, MQHCONN h, MQHOBJ o, const std::string& data, MQLONG priority) {
    MQMD md = {MQMD_DEFAULT};
    md.Priority = priority;
    MQPMO pmo = {MQPMO_DEFAULT};
    Codes c;
    api.MQPUT(h, o, &md, &pmo, static_cast<MQLONG>(data.size()), const_cast<char*>(data.data()), &c.cc,
              &c.rc);
    return c;
}

TEST_F(Browse, CopiesInGetOrderAndLeavesEveryMessageWithoutABackout) {
    MQHCONN h = Connect();
    MQHOBJ out = Open(h, "QLHost05IN", MQOO_OUTPUT);
    MQHOBJ look = Open(h, "QLHost05IN", MQOO_BROWSE);
    MQHOBJ in = Open(h, "QLHost05IN", MQOO_INPUT_AS_Q_DEF);
    ASSERT_EQ(PutWithPriority(api(), h, out, "low-1", 0).cc, MQCC_OK);
    ASSERT_EQ(PutWithPriority(api(), h, out, "high", 5).cc, MQCC_OK);
    ASSERT_EQ(PutWithPriority(api(), h, out, "low-2", 0).cc, MQCC_OK);

    // a fresh handle's cursor stands before the first message: BROWSE_NEXT starts there
    std::string got;
    for (const char* expected : {"high", "low-1", "low-2"}) {
        Codes c = Get(h, look, got, 100, kNext);
        EXPECT_EQ(c.cc, MQCC_OK) << expected << " " << c.rc;
        EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(Get(h, look, got, 100, kNext).rc, MQRC_NO_MSG_AVAILABLE);
    // one put after the cursor's end is the next one browsed
    ASSERT_EQ(PutWithPriority(api(), h, out, "later", 0).cc, MQCC_OK);
    EXPECT_EQ(Get(h, look, got, 100, kNext).cc, MQCC_OK);
    EXPECT_EQ(got, "later");
    EXPECT_EQ(Get(h, look, got, 100, kFirst).cc, MQCC_OK);
    EXPECT_EQ(got, "high");

    auto store = OpenStore();
    std::vector<mqstandin::QueueDepth> depths;
    ASSERT_EQ(store->Depths(depths), mqstandin::kStoreOk);
    EXPECT_EQ(depths.front().depth, 4);
    for (const char* expected : {"high", "low-1", "low-2", "later"}) {
        MQMD md = {MQMD_DEFAULT};
        EXPECT_EQ(Get(h, in, got, 100, MQGMO_NO_WAIT, 0, nullptr, &md).cc, MQCC_OK);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(md.BackoutCount, 0) << expected;
    }
    Disconnect(h);
}

TEST_F(Browse, ATooSmallBufferLeavesTheCursorAndAcceptingTheTruncationMovesIt) {
    MQHCONN h = Connect();
    MQHOBJ out = Open(h, "QLHost05IN", MQOO_OUTPUT);
    MQHOBJ look = Open(h, "QLHost05IN", MQOO_BROWSE);
    ASSERT_EQ(Put(h, out, "0123456789").cc, MQCC_OK);
    ASSERT_EQ(Put(h, out, "second").cc, MQCC_OK);

    std::string got;
    MQLONG length = 0;
    Codes kept = Get(h, look, got, 4, kNext, 0, &length);
    EXPECT_EQ(kept.cc, MQCC_WARNING);
    EXPECT_EQ(kept.rc, MQRC_TRUNCATED_MSG_FAILED);
    EXPECT_EQ(length, 10);
    // the same message again, whole, with room for it
    EXPECT_EQ(Get(h, look, got, length, kNext).cc, MQCC_OK);
    EXPECT_EQ(got, "0123456789");
    EXPECT_EQ(Get(h, look, got, 100, kNext).cc, MQCC_OK);
    EXPECT_EQ(got, "second");

    Codes accepted = Get(h, look, got, 4, kFirst | MQGMO_ACCEPT_TRUNCATED_MSG);
    EXPECT_EQ(accepted.rc, MQRC_TRUNCATED_MSG_ACCEPTED);
    EXPECT_EQ(got, "0123");
    EXPECT_EQ(Get(h, look, got, 100, kNext).cc, MQCC_OK);
    EXPECT_EQ(got, "second");
    Disconnect(h);
}

TEST_F(Browse, MessagesAnotherUnitGotAreNotSeenUntilItBacksOut) {
    MQHCONN taker = Connect(), looker = Connect();
    MQHOBJ out = Open(taker, "QLHost05IN", MQOO_OUTPUT);
    MQHOBJ in = Open(taker, "QLHost05IN", MQOO_INPUT_AS_Q_DEF);
    MQHOBJ look = Open(looker, "QLHost05IN", MQOO_BROWSE);
    ASSERT_EQ(Put(taker, out, "only").cc, MQCC_OK);
    std::string got;
    ASSERT_EQ(Get(taker, in, got, 100, MQGMO_NO_WAIT | MQGMO_SYNCPOINT).cc, MQCC_OK);
    EXPECT_EQ(Get(looker, look, got, 100, kFirst).rc, MQRC_NO_MSG_AVAILABLE);
    Codes back;
    api().MQBACK(taker, &back.cc, &back.rc);
    ASSERT_EQ(back.cc, MQCC_OK);
    MQMD md = {MQMD_DEFAULT};
    EXPECT_EQ(Get(looker, look, got, 100, kFirst, 0, nullptr, &md).cc, MQCC_OK);
    EXPECT_EQ(got, "only");
    EXPECT_EQ(md.BackoutCount, 1);
    Disconnect(taker);
    Disconnect(looker);
}

TEST_F(Browse, RefusesWhatMqRefuses) {
    MQHCONN h = Connect();
    MQHOBJ out = Open(h, "QLHost05IN", MQOO_OUTPUT);
    ASSERT_EQ(Put(h, out, "x").cc, MQCC_OK);
    MQHOBJ in = Open(h, "QLHost05IN", MQOO_INPUT_AS_Q_DEF);
    MQHOBJ look = Open(h, "QLHost05IN", MQOO_BROWSE);
    struct Case {
        const char* what;
        MQHOBJ handle;
        MQLONG options;
        MQLONG rc;
    } cases[] = {
        {"not opened for browse", in, kFirst, MQRC_NOT_OPEN_FOR_BROWSE},
        {"first and next", look, kFirst | MQGMO_BROWSE_NEXT, MQRC_OPTIONS_ERROR},
        {"in a unit of work", look, kNext | MQGMO_SYNCPOINT, MQRC_OPTIONS_ERROR},
        {"a lock", look, kNext | MQGMO_LOCK, MQRC_FUNCTION_NOT_SUPPORTED},
        {"opened for browse only", look, MQGMO_NO_WAIT, MQRC_NOT_OPEN_FOR_INPUT},
    };
    for (const Case& c : cases) {
        std::string got;
        Codes codes = Get(h, c.handle, got, 100, c.options);
        EXPECT_EQ(codes.cc, MQCC_FAILED) << c.what;
        EXPECT_EQ(codes.rc, c.rc) << c.what;
    }
    Codes remote;
    Open(h, "QRHost05Peer01IN", MQOO_BROWSE, &remote);
    EXPECT_EQ(remote.rc, MQRC_OPTION_NOT_VALID_FOR_TYPE);
    std::string got;
    EXPECT_EQ(Get(h, in, got).cc, MQCC_OK);  // all of that took nothing
    Disconnect(h);
}

}  // namespace
}  // namespace mqstandin_test
