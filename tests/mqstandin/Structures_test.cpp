// The MQI structures as the stand-in takes them: every version from 1 to IBM's current one is
// accepted, and a wrong identifier or version gets the structure's own reason code.
#include "StandinFixture.h"

namespace mqstandin_test {
namespace {

using Structures = StandinTest;

// Puts "x" and gets it back with the given structures; the codes of the first call that fails.
struct Descriptors {
    // Each structure starts from its MQI default initialiser, so a test sets just the fields it is
    // about and the rest stays valid.
    MQOD od = {MQOD_DEFAULT};
    MQMD md = {MQMD_DEFAULT};
    MQPMO pmo = {MQPMO_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
};

TEST_F(Structures, EveryVersionUpToTheCurrentOneIsAccepted) {
    MQHCONN h = Connect();
    // Four rounds are enough because the highest current version here is 4, for MQOD and MQGMO.
    // The std::min holds the shorter-lived structures at their own top: with v = 4, MQMD goes in
    // as version 2 and MQPMO as version 3.
    for (MQLONG v = 1; v <= 4; ++v) {
        Descriptors d;
        d.od.Version = std::min<MQLONG>(v, MQOD_CURRENT_VERSION);
        d.md.Version = std::min<MQLONG>(v, MQMD_CURRENT_VERSION);
        d.pmo.Version = std::min<MQLONG>(v, MQPMO_CURRENT_VERSION);
        d.gmo.Version = std::min<MQLONG>(v, MQGMO_CURRENT_VERSION);
        std::strcpy(d.od.ObjectName, "QLHost05IN");
        MQHOBJ o = MQHO_UNUSABLE_HOBJ;
        Codes c;
        api().MQOPEN(h, &d.od, MQOO_OUTPUT | MQOO_INPUT_AS_Q_DEF, &o, &c.cc, &c.rc);
        // Stops the test here, because the put and the get below need the handle this open
        // returns.
        ASSERT_EQ(c.cc, MQCC_OK) << "version " << v << ": " << c.rc;
        char data[] = "x";
        api().MQPUT(h, o, &d.md, &d.pmo, 1, data, &c.cc, &c.rc);
        EXPECT_EQ(c.cc, MQCC_OK) << "version " << v << ": " << c.rc;
        MQMD got = {MQMD_DEFAULT};
        // The descriptor for the get carries the same version as the one for the put, so MQGET
        // meets each MQMD version too and not just the default's.
        got.Version = d.md.Version;
        char buffer[8];
        MQLONG length = 0;
        // This get takes the round's message off again, so the next version starts with nothing
        // left over and the length of 1 can only be its own message.
        api().MQGET(h, o, &got, &d.gmo, sizeof buffer, buffer, &length, &c.cc, &c.rc);
        EXPECT_EQ(c.cc, MQCC_OK) << "version " << v << ": " << c.rc;
        EXPECT_EQ(length, 1);
        api().MQCLOSE(h, &o, MQCO_NONE, &c.cc, &c.rc);
    }
    Disconnect(h);

    // MQCNO goes to MQCONNX and not to the queue calls, so it has a loop of its own. It starts
    // after the disconnect above, which leaves h free to take each new connection.
    for (MQLONG v = MQCNO_VERSION_1; v <= MQCNO_CURRENT_VERSION; ++v) {
        MQCNO cno = {MQCNO_DEFAULT};
        cno.Version = v;
        std::string name(kQmgr);
        // MQCONNX reads a fixed-length name of MQ_Q_MGR_NAME_LENGTH characters and looks for no
        // terminator, so the string is padded with blanks to that length.
        name.resize(MQ_Q_MGR_NAME_LENGTH, ' ');
        Codes c;
        api().MQCONNX(name.data(), &cno, &h, &c.cc, &c.rc);
        EXPECT_EQ(c.cc, MQCC_OK) << "MQCNO version " << v << ": " << c.rc;
        if (c.cc == MQCC_OK) Disconnect(h);
    }
}

TEST_F(Structures, OpenFillsVersionThreesResolvedNamesAndLeavesTheCallersPointers) {
    MQHCONN h = Connect();
    // The buffers hold known text, so that an unwanted write into one of them would show.
    char objectString[8] = "mine", selection[8] = "mine", resolved[8] = "mine";
    MQOD od = {MQOD_DEFAULT};
    // The string fields set below belong to version 4 of MQOD, while the resolved names checked
    // after the open come with version 3, so version 4 covers both.
    od.Version = MQOD_VERSION_4;
    std::strcpy(od.ObjectName, "QRHost05Peer01IN");
    od.ObjectString.VSPtr = objectString;
    od.SelectionString.VSPtr = selection;
    od.ResObjectString.VSPtr = resolved;
    // Giving this buffer a real size offers it for output, which makes the later check that it
    // still reads "mine" mean something.
    od.ResObjectString.VSBufSize = sizeof resolved;
    MQHOBJ o = MQHO_UNUSABLE_HOBJ;
    Codes c;
    api().MQOPEN(h, &od, MQOO_OUTPUT, &o, &c.cc, &c.rc);
    ASSERT_EQ(c.cc, MQCC_OK) << c.rc;
    // A remote queue definition resolves to the queue and queue manager it names.
    EXPECT_EQ(std::string(od.ResolvedQName, 10), "QLPeer01IN");
    // ResolvedQMgrName is a fixed-length field, so the test compares exactly the 8 characters of
    // the expected name and leaves the padding alone.
    EXPECT_EQ(std::string(od.ResolvedQMgrName, 8), "QMPeer01");
    EXPECT_EQ(od.ResolvedType, MQOT_Q);
    // These three compare addresses: the open must hand back the caller's own pointers. The text
    // behind the last one is compared separately.
    EXPECT_EQ(od.ObjectString.VSPtr, objectString);
    EXPECT_EQ(od.SelectionString.VSPtr, selection);
    EXPECT_EQ(od.ResObjectString.VSPtr, resolved);
    EXPECT_STREQ(resolved, "mine");
    Disconnect(h);
}

TEST_F(Structures, AWrongIdentifierOrVersionGetsTheStructuresReason) {
    MQHCONN h = Connect();
    MQHOBJ o = Open(h, "QLHost05IN", MQOO_OUTPUT | MQOO_INPUT_AS_Q_DEF);
    // This message is on the queue before the first spoiled call, so a refused get that took
    // something, or a refused put that added something, is noticed at the end.
    ASSERT_EQ(Put(h, o, "stays").cc, MQCC_OK);
    enum Call { kOpen, kPut, kGet };
    struct Case {
        const char* what;
        Call call;
        void (*spoil)(Descriptors&);
        MQLONG reason;
    } cases[] = {
        {"MQOD StrucId", kOpen, [](Descriptors& d) { d.od.StrucId[0] = 'X'; }, MQRC_OD_ERROR},
        {"MQOD version 0", kOpen, [](Descriptors& d) { d.od.Version = 0; }, MQRC_OD_ERROR},
        {"MQOD version 5", kOpen, [](Descriptors& d) { d.od.Version = MQOD_CURRENT_VERSION + 1; },
         MQRC_OD_ERROR},
        {"MQMD StrucId on put", kPut, [](Descriptors& d) { std::memcpy(d.md.StrucId, "md  ", 4); },
         MQRC_MD_ERROR},
        {"MQMD version 3 on get", kGet, [](Descriptors& d) { d.md.Version = MQMD_CURRENT_VERSION + 1; },
         MQRC_MD_ERROR},
        {"MQPMO StrucId", kPut, [](Descriptors& d) { std::memcpy(d.pmo.StrucId, "GMO ", 4); },
         MQRC_PMO_ERROR},
        {"MQPMO version 4", kPut, [](Descriptors& d) { d.pmo.Version = MQPMO_CURRENT_VERSION + 1; },
         MQRC_PMO_ERROR},
        {"MQGMO StrucId", kGet, [](Descriptors& d) { std::memcpy(d.gmo.StrucId, "PMO ", 4); },
         MQRC_GMO_ERROR},
        {"MQGMO version 5", kGet, [](Descriptors& d) { d.gmo.Version = MQGMO_CURRENT_VERSION + 1; },
         MQRC_GMO_ERROR},
        {"MQGMO version -1", kGet, [](Descriptors& d) { d.gmo.Version = -1; }, MQRC_GMO_ERROR},
    };
    // Fresh descriptors in each round keep one case's damage out of the next, so a reason code can
    // come from the one spoiled field only.
    for (const Case& k : cases) {
        Descriptors d;
        std::strcpy(d.od.ObjectName, "QLHost05IN");
        k.spoil(d);
        Codes c;
        // The open cases write to a handle of their own and leave o, which the put and get cases
        // and the final check share, untouched.
        MQHOBJ opened = MQHO_UNUSABLE_HOBJ;
        char data[16] = "x";
        MQLONG length = 0;
        switch (k.call) {
            case kOpen:
                api().MQOPEN(h, &d.od, MQOO_OUTPUT, &opened, &c.cc, &c.rc);
                break;
            case kPut:
                api().MQPUT(h, o, &d.md, &d.pmo, 1, data, &c.cc, &c.rc);
                break;
            case kGet:
                api().MQGET(h, o, &d.md, &d.gmo, sizeof data, data, &length, &c.cc, &c.rc);
                break;
        }
        EXPECT_EQ(c.cc, MQCC_FAILED) << k.what;
        EXPECT_EQ(c.rc, k.reason) << k.what;
    }
    // Nothing was lost or added by the refused calls.
    std::string got;
    // The first get must give the original message and the second must find the queue empty.
    EXPECT_EQ(Get(h, o, got).cc, MQCC_OK);
    EXPECT_EQ(got, "stays");
    EXPECT_EQ(Get(h, o, got).rc, MQRC_NO_MSG_AVAILABLE);

    MQCNO cno = {MQCNO_DEFAULT};
    cno.Version = MQCNO_CURRENT_VERSION + 1;
    std::string name(kQmgr);
    name.resize(MQ_Q_MGR_NAME_LENGTH, ' ');
    MQHCONN second = MQHC_UNUSABLE_HCONN;
    Codes c;
    api().MQCONNX(name.data(), &cno, &second, &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_CNO_ERROR);
    // Connect options that are missing altogether get the same reason as a wrong version.
    api().MQCONNX(name.data(), nullptr, &second, &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_CNO_ERROR);
    Disconnect(h);
}

}  // namespace
}  // namespace mqstandin_test
