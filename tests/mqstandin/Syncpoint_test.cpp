// Units of work: gets and puts under syncpoint, MQCMIT, MQBACK, and what a disconnect or a process that
// dies does to an open unit.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string_view>
#include <thread>

#include "StandinFixture.h"
#include "mqstandin/Mqsc.h"

namespace {

using mqstandin_test::Codes;
using mqstandin_test::StandinTest;

// Depth and ForkAUnitHolder are tied to this queue, so a test that uses them has to work on it
// too.
constexpr const char* kQueue = "QLHost05IN";

// Adds commit, backout and a view of the queue's depth to the base fixture, and child processes
// that can be killed in the middle of a unit. A test holds a unit open on one connection or in one
// child and looks at the queue from outside it.
class SyncpointTest : public StandinTest {
  protected:
    // The base SetUp has to run first, as the symbols are looked up through the library handle in
    // api().
    void SetUp() override {
        StandinTest::SetUp();
        cmit_ = reinterpret_cast<MQCMIT_FN>(platform::SharedLibrarySymbol(api().handle, "MQCMIT"));
        back_ = reinterpret_cast<MQBACK_FN>(platform::SharedLibrarySymbol(api().handle, "MQBACK"));
        ASSERT_TRUE(cmit_ && back_) << "MQCMIT and MQBACK are exported";
    }

    // Hands the codes back unchecked, so a test can also expect a commit to fail, as with an
    // unusable connection handle.
    Codes Commit(MQHCONN h) {
        Codes c;
        cmit_(h, &c.cc, &c.rc);
        return c;
    }
    Codes Backout(MQHCONN h) {
        Codes c;
        back_(h, &c.cc, &c.rc);
        return c;
    }
    Codes PutUnderSyncpoint(MQHCONN h, MQHOBJ o, const std::string& data) {
        MQMD md = {MQMD_DEFAULT};
        MQPMO pmo = {MQPMO_DEFAULT};
        pmo.Options = MQPMO_SYNCPOINT;
        Codes c;
        // MQPUT takes a buffer pointer that is not const, hence the cast. The length goes along
        // separately, so the data needs no terminator.
        api().MQPUT(h, o, &md, &pmo, static_cast<MQLONG>(data.size()), const_cast<char*>(data.data()), &c.cc,
                    &c.rc);
        return c;
    }
    // Depth as another connection (another process) sees it.
    std::int64_t Depth() {
        // Opens the store anew for each call, so the figure does not come from the connection
        // under test. A queue that is not listed gives -1, which a test can tell from an empty
        // queue's 0.
        std::vector<mqstandin::QueueDepth> depths;
        OpenStore()->Depths(depths);
        for (const auto& d : depths)
            if (d.name == kQueue) return d.depth;
        return -1;
    }

    // Forks a process that connects, opens the queue with `options`, does `work` in a unit of work and
    // then waits there to be killed. Returns its pid once `work` has said whether it went as expected
    // (`answer` 'y' or 'n'); the caller kills it with KillHolder.
    pid_t ForkAUnitHolder(MQLONG options, const std::function<bool(MQHCONN, MQHOBJ)>& work, char& answer) {
        // Set before anything can fail, so after a failed pipe or fork the caller finds neither
        // 'y' nor 'n'.
        answer = 0;
        int ready[2];
        if (::pipe(ready) != 0) return -1;
        pid_t child = ::fork();
        if (child < 0) return -1;
        // The child does not return from this block: it is killed in pause or leaves through
        // _exit. So it does not run the rest of the test, or the parent's exit handlers, a second
        // time.
        if (child == 0) {
            ::close(ready[0]);
            MQHCONN h = MQHC_UNUSABLE_HCONN;
            MQLONG cc, rc;
            std::string name = mqstandin_test::kQmgr;
            name.resize(MQ_Q_MGR_NAME_LENGTH, ' ');
            api().MQCONN(name.data(), &h, &cc, &rc);
            MQOD od = {MQOD_DEFAULT};
            std::memcpy(od.ObjectName, kQueue, std::strlen(kQueue));
            MQHOBJ q = MQHO_UNUSABLE_HOBJ;
            api().MQOPEN(h, &od, options, &q, &cc, &rc);
            char went = work(h, q) ? 'y' : 'n';
            // The byte goes out only after work has run, so a parent that has read it knows the
            // unit is open and can look at the depth or kill the child.
            if (::write(ready[1], &went, 1) != 1) ::_exit(2);
            ::pause();  // killed here, in the middle of its unit of work
            ::_exit(0);
        }
        ::close(ready[1]);
        // The parent has closed its own write end by now, so if the child dies without answering,
        // the read sees end of file and returns 0 rather than blocking for good.
        if (::read(ready[0], &answer, 1) != 1) answer = 0;
        ::close(ready[0]);
        return child;
    }
    // A holder whose work is one get under syncpoint that must give `expected`.
    pid_t ForkAGetterHoldingItsUnit(std::string_view expected, char& answer) {
        std::string want(expected);
        return ForkAUnitHolder(
            MQOO_INPUT_AS_Q_DEF,
            [this, want](MQHCONN h, MQHOBJ q) {
                std::string got;
                // Success needs both a good completion code and the expected text, so getting a
                // different message is answered with 'n' as well.
                return Get(h, q, got, 64, MQGMO_SYNCPOINT).cc == MQCC_OK && got == want;
            },
            answer);
    }
    static bool KillHolder(pid_t child) {
        ::kill(child, SIGKILL);
        // SIGKILL cannot be caught, so the child gets no chance to commit, back out or disconnect.
        // Waiting for it makes sure that the process is gone before the caller looks at what it
        // left.
        int status = 0;
        return ::waitpid(child, &status, 0) == child;
    }

    MQCMIT_FN cmit_ = nullptr;
    MQBACK_FN back_ = nullptr;
};

// The one message goes through both ends of a unit: got and backed out, the depth runs 1, 0, 1;
// got again and committed, it stays at 0.
TEST_F(SyncpointTest, BackedOutGetLeavesTheMessageAndACommittedOneTakesIt) {
    MQHCONN h = Connect();
    MQHOBJ q = Open(h, kQueue, MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT);
    ASSERT_EQ(Put(h, q, "receipt").cc, MQCC_OK);
    std::string got;
    ASSERT_EQ(Get(h, q, got, 4096, MQGMO_SYNCPOINT).cc, MQCC_OK);
    EXPECT_EQ(got, "receipt");
    EXPECT_EQ(Depth(), 0) << "MQ's depth goes down with the get, the commit only makes it final";
    EXPECT_EQ(Backout(h).cc, MQCC_OK);
    EXPECT_EQ(Depth(), 1);

    MQMD md = {MQMD_DEFAULT};
    ASSERT_EQ(Get(h, q, got, 4096, MQGMO_SYNCPOINT, 0, nullptr, &md).cc, MQCC_OK);
    EXPECT_EQ(got, "receipt");
    // The single backout above is counted in the descriptor of the next get.
    EXPECT_EQ(md.BackoutCount, 1);
    EXPECT_EQ(Commit(h).cc, MQCC_OK);
    EXPECT_EQ(Depth(), 0);
    EXPECT_EQ(Get(h, q, got, 4096, MQGMO_SYNCPOINT).rc, MQRC_NO_MSG_AVAILABLE);
    EXPECT_EQ(Commit(h).cc, MQCC_OK) << "a commit with nothing to commit is no fault";
    Disconnect(h);
}

TEST_F(SyncpointTest, PutsUnderSyncpointAppearOnlyWithTheCommitAndAGetAndItsAnswersGoTogether) {
    MQHCONN h = Connect();
    MQHOBJ in = Open(h, kQueue, MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT);
    ASSERT_EQ(Put(h, in, "request").cc, MQCC_OK);
    std::string got;
    ASSERT_EQ(Get(h, in, got, 4096, MQGMO_SYNCPOINT).cc, MQCC_OK);
    ASSERT_EQ(PutUnderSyncpoint(h, in, "answer 1").cc, MQCC_OK);
    ASSERT_EQ(PutUnderSyncpoint(h, in, "answer 2").cc, MQCC_OK);
    // MQ's depth counts the uncommitted puts and no longer the message got, yet no other get sees them.
    EXPECT_EQ(Depth(), 2);
    {
        // A second connection is needed here, since the point is what a reader outside the unit
        // can see.
        MQHCONN other = Connect();
        MQHOBJ q = Open(other, kQueue, MQOO_INPUT_AS_Q_DEF);
        std::string none;
        EXPECT_EQ(Get(other, q, none).rc, MQRC_NO_MSG_AVAILABLE);
        Disconnect(other);
    }
    EXPECT_EQ(Backout(h).cc, MQCC_OK);
    EXPECT_EQ(Depth(), 1) << "the request is back, no answer went out";

    // The same request is worked again, this time to the commit. One message taken and one answer
    // put leave a depth of 1, and the get that follows shows that it is the answer.
    ASSERT_EQ(Get(h, in, got, 4096, MQGMO_SYNCPOINT).cc, MQCC_OK);
    EXPECT_EQ(got, "request");
    ASSERT_EQ(PutUnderSyncpoint(h, in, "answer").cc, MQCC_OK);
    EXPECT_EQ(Commit(h).cc, MQCC_OK);
    EXPECT_EQ(Depth(), 1);
    ASSERT_EQ(Get(h, in, got).cc, MQCC_OK);
    EXPECT_EQ(got, "answer");
    Disconnect(h);
}

TEST_F(SyncpointTest, ADisconnectCommitsTheOpenUnitAsMqDoes) {
    MQHCONN h = Connect();
    MQHOBJ q = Open(h, kQueue, MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT);
    ASSERT_EQ(Put(h, q, "m").cc, MQCC_OK);
    std::string got;
    ASSERT_EQ(Get(h, q, got, 4096, MQGMO_SYNCPOINT).cc, MQCC_OK);
    // No commit comes before this disconnect. Had the unit been backed out instead, the depth
    // below would be 1.
    Disconnect(h);
    EXPECT_EQ(Depth(), 0);
}

TEST_F(SyncpointTest, AProcessKilledWithAnOpenUnitGivesItsMessageBack) {
    {
        // The parent puts the message and disconnects before it forks, so the child does not
        // inherit this connection and the only open unit is the child's.
        MQHCONN h = Connect();
        MQHOBJ q = Open(h, kQueue, MQOO_OUTPUT);
        ASSERT_EQ(Put(h, q, "receipt kept").cc, MQCC_OK);
        Disconnect(h);
    }
    char answer = 0;
    pid_t child = ForkAGetterHoldingItsUnit("receipt kept", answer);
    ASSERT_GT(child, 0);
    EXPECT_EQ(answer, 'y') << "the child took the message under syncpoint";
    ASSERT_TRUE(KillHolder(child));

    // The child had taken the message, so a depth of 1 means that its death undid the get.
    EXPECT_EQ(Depth(), 1);
    MQHCONN h = Connect();
    MQHOBJ q = Open(h, kQueue, MQOO_INPUT_AS_Q_DEF);
    std::string got;
    ASSERT_EQ(Get(h, q, got).cc, MQCC_OK) << "the queue manager is not left locked";
    EXPECT_EQ(got, "receipt kept");
    Disconnect(h);
}

TEST_F(SyncpointTest, CallsOutsideSyncpointGoOnWhileAUnitIsOpen) {
    MQHCONN h = Connect();
    MQHOBJ q = Open(h, kQueue, MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT);
    ASSERT_EQ(Put(h, q, "a").cc, MQCC_OK);
    std::string got;
    // The two options contradict each other, so the call is refused. It takes nothing: "a" is
    // still there for the next get.
    EXPECT_EQ(Get(h, q, got, 4096, MQGMO_SYNCPOINT | MQGMO_NO_SYNCPOINT).rc, MQRC_OPTIONS_ERROR);
    ASSERT_EQ(Get(h, q, got, 4096, MQGMO_SYNCPOINT).cc, MQCC_OK);
    // outside the unit while it is open: done at once, and the backout leaves them done
    EXPECT_EQ(Put(h, q, "b").cc, MQCC_OK);
    // The open unit holds "a", so this get passes over it and gives "b".
    EXPECT_EQ(Get(h, q, got, 4096, MQGMO_NO_SYNCPOINT).cc, MQCC_OK);
    EXPECT_EQ(got, "b");
    EXPECT_EQ(Backout(h).cc, MQCC_OK);
    // Only "a" comes back. The put and the get of "b" were final when they were made, so the
    // backout neither restores nor repeats them.
    EXPECT_EQ(Depth(), 1);
    ASSERT_EQ(Get(h, q, got).cc, MQCC_OK);
    EXPECT_EQ(got, "a");
    Codes c = Commit(MQHC_UNUSABLE_HCONN);
    EXPECT_EQ(c.rc, MQRC_HCONN_ERROR);
    Disconnect(h);
}

TEST_F(SyncpointTest, AWaitingGetUnderSyncpointLetsAnotherConnectionPut) {
    MQHCONN reader = Connect();
    MQHOBJ in = Open(reader, kQueue, MQOO_INPUT_AS_Q_DEF);
    std::string got;
    Codes waited;
    // The wait of 8000 ms is an upper limit: the put below should end it early, and without a
    // message the get gives up and the join still returns. The thread writes got and waited, so
    // they are read only after the join.
    std::thread wait([&] { waited = Get(reader, in, got, 4096, MQGMO_SYNCPOINT | MQGMO_WAIT, 8000); });
    // Gives the reader time to enter its wait, so that the put meets a get already waiting under
    // syncpoint.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    MQHCONN writer = Connect();
    MQHOBJ out = Open(writer, kQueue, MQOO_OUTPUT);
    Codes put = Put(writer, out, "late");
    wait.join();
    // Checked after the join, because a fatal assertion that returned while the thread was still
    // joinable would end the whole program.
    EXPECT_EQ(put.cc, MQCC_OK) << put.rc;
    EXPECT_EQ(waited.cc, MQCC_OK) << waited.rc;
    EXPECT_EQ(got, "late");
    EXPECT_EQ(Commit(reader).cc, MQCC_OK);
    Disconnect(writer);
    Disconnect(reader);
    EXPECT_EQ(Depth(), 0);
}

// A unit's puts wait in its connection's memory until the commit; MQ counts them all the same, for
// MAXDEPTH and the depth that anyone inquires.
TEST_F(SyncpointTest, PutsWaitingInAUnitCountForMaxdepthAndEveryConnectionsDepth) {
    {
        // Small limits make both refusals easy to reach: the 17 characters below are one over
        // MAXMSGL, and a fourth message is one over MAXDEPTH.
        std::istringstream mqsc("def ql('QLSmall') MAXDEPTH(3) MAXMSGL(16)\n");
        std::ostringstream answers;
        ASSERT_EQ(mqstandin::RunMqsc(*OpenStore(), mqsc, answers), mqstandin::kMqscAllDone) << answers.str();
    }
    // The fixture's Depth looks at kQueue only, so this does the same for QLSmall. The fallback is
    // spelled as std::int64_t because both returns of the lambda must have the same type.
    auto depth = [&] {
        std::vector<mqstandin::QueueDepth> depths;
        OpenStore()->Depths(depths);
        for (const auto& d : depths)
            if (d.name == "QLSmall") return d.depth;
        return std::int64_t{-1};
    };
    MQHCONN unit = Connect();
    MQHOBJ u = Open(unit, "QLSmall", MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT);
    MQHCONN other = Connect();
    MQHOBJ o = Open(other, "QLSmall", MQOO_INPUT_AS_Q_DEF | MQOO_OUTPUT);

    ASSERT_EQ(PutUnderSyncpoint(unit, u, "unit 1").cc, MQCC_OK);
    ASSERT_EQ(PutUnderSyncpoint(unit, u, "unit 2").cc, MQCC_OK);
    EXPECT_EQ(PutUnderSyncpoint(unit, u, std::string(17, 'x')).rc, MQRC_MSG_TOO_BIG_FOR_Q)
        << "MAXMSGL holds inside the unit";
    // Two and not three: the put refused for its length is not counted.
    EXPECT_EQ(depth(), 2);
    std::string got;
    EXPECT_EQ(Get(other, o, got).rc, MQRC_NO_MSG_AVAILABLE) << "no get sees them before the commit";
    // This brings the queue to its limit: two puts waiting in the unit and one from the other
    // connection make 3. The next put is refused on either side, inside the unit or outside it.
    ASSERT_EQ(Put(other, o, "other").cc, MQCC_OK);
    EXPECT_EQ(Put(other, o, "one too many").rc, MQRC_Q_FULL) << "the unit's two count for another putter";
    EXPECT_EQ(PutUnderSyncpoint(unit, u, "unit 3").rc, MQRC_Q_FULL) << "and another's put for the unit";

    ASSERT_EQ(Backout(unit).cc, MQCC_OK);
    EXPECT_EQ(depth(), 1) << "the backout drops the puts";
    // With the first two dropped there is room for two more: 1 + 2 = 3, just the limit, so the
    // commit goes through and all three can be read.
    ASSERT_EQ(PutUnderSyncpoint(unit, u, "again 1").cc, MQCC_OK);
    ASSERT_EQ(PutUnderSyncpoint(unit, u, "again 2").cc, MQCC_OK);
    ASSERT_EQ(Commit(unit).cc, MQCC_OK);
    EXPECT_EQ(depth(), 3);
    std::vector<std::string> all;
    while (Get(other, o, got).cc == MQCC_OK) all.push_back(got);
    // The order matters as well: "other" was on the queue before the unit's puts were made and
    // committed. Nothing from the backed-out unit turns up.
    EXPECT_EQ(all, (std::vector<std::string>{"other", "again 1", "again 2"}));
    Disconnect(other);
    Disconnect(unit);
}

TEST_F(SyncpointTest, AProcessKilledWithPutsInItsUnitLeavesNoneOfThem) {
    char answer = 0;
    pid_t child = ForkAUnitHolder(
        MQOO_OUTPUT,
        [this](MQHCONN h, MQHOBJ q) {
            return PutUnderSyncpoint(h, q, "never 1").cc == MQCC_OK &&
                   PutUnderSyncpoint(h, q, "never 2").cc == MQCC_OK;
        },
        answer);
    ASSERT_GT(child, 0);
    EXPECT_EQ(answer, 'y') << "the child put both under syncpoint";
    // Read here while the child sits in pause, so the count has to reach across processes.
    EXPECT_EQ(Depth(), 2) << "a live unit's puts count";
    ASSERT_TRUE(KillHolder(child));

    EXPECT_EQ(Depth(), 0) << "a dead unit's puts are gone";
    MQHCONN h = Connect();
    MQHOBJ q = Open(h, kQueue, MQOO_INPUT_AS_Q_DEF);
    std::string got;
    EXPECT_EQ(Get(h, q, got).rc, MQRC_NO_MSG_AVAILABLE);
    Disconnect(h);
}

// A unit's puts beyond what it keeps in memory (8 MiB) wait in the database: seen by no get, counted
// in the depth, and ended with the unit as the others, whether it commits, backs out or dies.
TEST_F(SyncpointTest, AUnitOfPutsLargerThanItsMemoryEndsAsAnyUnit) {
    constexpr int kPuts = 12;  // of 1 MiB
    auto message = [](int i) { return std::string(1 << 20, static_cast<char>('a' + i)); };
    auto putAll = [&](MQHCONN h, MQHOBJ q) {
        for (int i = 0; i < kPuts; ++i)
            if (PutUnderSyncpoint(h, q, message(i)).cc != MQCC_OK) return false;
        return true;
    };
    auto drain = [&] {
        std::vector<std::string> all;
        MQHCONN g = Connect();
        MQHOBJ in = Open(g, kQueue, MQOO_INPUT_AS_Q_DEF);
        for (std::string got; Get(g, in, got, 2 << 20).cc == MQCC_OK;) all.push_back(got);
        Disconnect(g);
        return all;
    };
    enum class End { Commit, Backout, Kill };
    for (End end : {End::Commit, End::Backout, End::Kill}) {
        if (end == End::Kill) {
            char answer = 0;
            pid_t child = ForkAUnitHolder(MQOO_OUTPUT, putAll, answer);
            ASSERT_GT(child, 0);
            ASSERT_EQ(answer, 'y');
            EXPECT_EQ(Depth(), kPuts);
            EXPECT_TRUE(drain().empty());
            ASSERT_TRUE(KillHolder(child));
            EXPECT_EQ(Depth(), 0);
            EXPECT_TRUE(drain().empty());
            continue;
        }
        MQHCONN h = Connect();
        MQHOBJ q = Open(h, kQueue, MQOO_OUTPUT);
        ASSERT_TRUE(putAll(h, q));
        EXPECT_EQ(Depth(), kPuts);
        EXPECT_TRUE(drain().empty()) << "no get sees a put before the commit";
        EXPECT_EQ((end == End::Commit ? Commit(h) : Backout(h)).cc, MQCC_OK);
        Disconnect(h);
        std::vector<std::string> left = drain();
        if (end == End::Backout) {
            EXPECT_TRUE(left.empty());
            continue;
        }
        ASSERT_EQ(left.size(), static_cast<std::size_t>(kPuts));
        for (int i = 0; i < kPuts; ++i) EXPECT_EQ(left[i], message(i)) << "in the order put";
    }
}

// As MQ backs a unit out when its connection goes, not when someone next gets: a full queue whose
// room a dead unit's puts held takes the next put at once, in a unit or not.
TEST_F(SyncpointTest, ADeadUnitsPutsHoldNoRoomOnAFullQueue) {
    mqstandin::QueueChanges two;
    two.maxDepth = 2;
    ASSERT_EQ(OpenStore()->AlterQueue(kQueue, two), mqstandin::kStoreOk);
    for (bool inUnit : {false, true}) {
        char answer = 0;
        pid_t child = ForkAUnitHolder(
            MQOO_OUTPUT,
            [this](MQHCONN h, MQHOBJ q) {
                return PutUnderSyncpoint(h, q, "never 1").cc == MQCC_OK &&
                       PutUnderSyncpoint(h, q, "never 2").cc == MQCC_OK;
            },
            answer);
        ASSERT_GT(child, 0);
        ASSERT_EQ(answer, 'y');
        MQHCONN h = Connect();
        MQHOBJ q = Open(h, kQueue, MQOO_OUTPUT);
        EXPECT_EQ((inUnit ? PutUnderSyncpoint(h, q, "full") : Put(h, q, "full")).rc, MQRC_Q_FULL);
        ASSERT_TRUE(KillHolder(child));
        EXPECT_EQ((inUnit ? PutUnderSyncpoint(h, q, "fits") : Put(h, q, "fits")).cc, MQCC_OK) << inUnit;
        Disconnect(h);  // commits the put in the unit
        MQHCONN g = Connect();
        MQHOBJ in = Open(g, kQueue, MQOO_INPUT_AS_Q_DEF);
        std::string got;
        EXPECT_EQ(Get(g, in, got).cc, MQCC_OK);
        EXPECT_EQ(got, "fits");
        Disconnect(g);
    }
}

TEST_F(SyncpointTest, AProcessKilledWithTheQueueOpenNoLongerCountsAsOpeningIt) {
    auto opened = [this] {
        std::map<std::string, mqstandin::OpenCounts, std::less<>> counts;
        EXPECT_EQ(OpenStore()->OpenCountsOfQueues(counts), mqstandin::kStoreOk);
        return counts[kQueue].input;
    };
    char answer = 0;
    pid_t child = ForkAUnitHolder(
        MQOO_INPUT_AS_Q_DEF, [](MQHCONN, MQHOBJ) { return true; }, answer);
    ASSERT_GT(child, 0);
    EXPECT_EQ(answer, 'y');
    EXPECT_EQ(opened(), 1);
    ASSERT_TRUE(KillHolder(child));
    EXPECT_EQ(opened(), 0);
}

// A unit's gets take the queue's next messages in chunks; only those handed out count as got, for the
// depth, a commit, a backout and a crash alike.
class HeldChunkTest : public SyncpointTest {
  protected:
    // Five messages give a unit something to hold beyond what it gets. They are put outside a unit
    // and their connection is closed, so each test starts with all five available and a backout
    // count of 0.
    void SetUp() override {
        SyncpointTest::SetUp();
        MQHCONN h = Connect();
        MQHOBJ q = Open(h, kQueue, MQOO_OUTPUT);
        for (const char* text : {"m1", "m2", "m3", "m4", "m5"}) ASSERT_EQ(Put(h, q, text).cc, MQCC_OK);
        Disconnect(h);
    }
    // Every message left, with its backout count, taken outside any unit.
    std::vector<std::pair<std::string, MQLONG>> Drain() {
        // Drain empties the queue through a connection of its own, so it is the last step of a
        // test and shows what another reader would find.
        std::vector<std::pair<std::string, MQLONG>> all;
        MQHCONN h = Connect();
        MQHOBJ q = Open(h, kQueue, MQOO_INPUT_AS_Q_DEF);
        std::string got;
        // The descriptor is set back to its defaults for each get. MQGET fills in the message and
        // correlation ids it found, and left there they could restrict the next get to that same
        // message.
        for (MQMD md = {MQMD_DEFAULT};
             Get(h, q, got, 4096, MQGMO_NO_SYNCPOINT, 0, nullptr, &md).cc == MQCC_OK; md = MQMD{MQMD_DEFAULT})
            all.emplace_back(got, md.BackoutCount);
        Disconnect(h);
        return all;
    }
    using Left = std::vector<std::pair<std::string, MQLONG>>;
};

// Both ways of taking a message on one connection: m1 goes with the commit, m2 at once. The three
// the unit did not hand out remain in order, with no backout counted.
TEST_F(HeldChunkTest, ACommitTakesOnlyWhatWasGotAndTheRestStaysAsItWas) {
    MQHCONN h = Connect();
    MQHOBJ q = Open(h, kQueue, MQOO_INPUT_AS_Q_DEF);
    std::string got;
    ASSERT_EQ(Get(h, q, got, 4096, MQGMO_SYNCPOINT).cc, MQCC_OK);
    EXPECT_EQ(got, "m1");
    EXPECT_EQ(Depth(), 4) << "what the unit holds but has not got still counts";
    ASSERT_EQ(Get(h, q, got, 4096, MQGMO_NO_SYNCPOINT).cc, MQCC_OK) << "outside the unit, on its connection";
    EXPECT_EQ(got, "m2");
    ASSERT_EQ(Commit(h).cc, MQCC_OK);
    Disconnect(h);
    EXPECT_EQ(Drain(), (Left{{"m3", 0}, {"m4", 0}, {"m5", 0}}));
}

// One backout adds one to m1 and m2, the two that were handed out. The others return with 0,
// although the unit may have held them, and the original order is kept.
TEST_F(HeldChunkTest, ABackoutCountsABackoutOnlyForWhatWasGot) {
    MQHCONN h = Connect();
    MQHOBJ q = Open(h, kQueue, MQOO_INPUT_AS_Q_DEF);
    std::string got;
    ASSERT_EQ(Get(h, q, got, 4096, MQGMO_SYNCPOINT).cc, MQCC_OK);
    ASSERT_EQ(Get(h, q, got, 4096, MQGMO_SYNCPOINT).cc, MQCC_OK);
    EXPECT_EQ(got, "m2");
    ASSERT_EQ(Backout(h).cc, MQCC_OK);
    Disconnect(h);
    EXPECT_EQ(Drain(), (Left{{"m1", 1}, {"m2", 1}, {"m3", 0}, {"m4", 0}, {"m5", 0}}));
}

TEST_F(HeldChunkTest, AProcessKilledInItsUnitCountsABackoutOnlyForWhatItGot) {
    char answer = 0;
    pid_t child = ForkAGetterHoldingItsUnit("m1", answer);  // it holds the rest of its chunk, m2 to m5, too
    ASSERT_GT(child, 0);
    EXPECT_EQ(answer, 'y') << "the child got m1 under syncpoint";
    // Counted while the child is alive: of five messages just m1 is off the depth, although the
    // child holds the others too.
    EXPECT_EQ(Depth(), 4);
    ASSERT_TRUE(KillHolder(child));
    // The same result as an explicit backout after one get, though the child made no MQBACK call:
    // m1 carries a count of 1 and the rest of the chunk is back as it was.
    EXPECT_EQ(Drain(), (Left{{"m1", 1}, {"m2", 0}, {"m3", 0}, {"m4", 0}, {"m5", 0}}));
}

}  // namespace
