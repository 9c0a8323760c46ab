// The MQI calls through the built library: connection reasons, put and get, remote queue definitions,
// truncation, waiting, and two processes on one queue manager.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "StandinFixture.h"
#include "mqstandin/Names.h"

namespace mqstandin_test {
namespace {

using mqstandin::FieldText;

using Mqi = StandinTest;

// Walks one table of names through MQCONN. The codes alone tell a name that fails from a queue
// manager that exists but is not running, and the handle is checked as well as the reason.
TEST_F(Mqi, ConnectGivesTheReasonOfEachCause) {
    std::unique_ptr<mqstandin::QueueManagerStore> stopped;
    // Create() leaves the queue manager defined but not started, which is what the QMStopped case
    // needs: its name is known, so the answer is "not available" and not a name error.
    ASSERT_EQ(mqstandin::QueueManagerStore::Create(dataDir_, "QMStopped"), mqstandin::kStoreOk);

    struct Case {
        const char* name;
        MQLONG cc;
        MQLONG rc;
    } cases[] = {
        {"QMHost05", MQCC_OK, MQRC_NONE},
        {"QMNowhere", MQCC_FAILED, MQRC_Q_MGR_NAME_ERROR},
        {"QMStopped", MQCC_FAILED, MQRC_Q_MGR_NOT_AVAILABLE},
        {"bad name!", MQCC_FAILED, MQRC_Q_MGR_NAME_ERROR},
        {"", MQCC_FAILED, MQRC_Q_MGR_NAME_ERROR},
    };
    for (const Case& c : cases) {
        // MQCONN takes a fixed field of 48 characters padded with blanks, with no terminating NUL.
        // QMHost05 becomes 8 letters and 40 blanks, and the empty name becomes 48 blanks, which is
        // expected to give a name error.
        char field[MQ_Q_MGR_NAME_LENGTH];
        std::memset(field, ' ', sizeof field);
        std::memcpy(field, c.name, std::strlen(c.name));
        // Starts from a value that is not MQHC_UNUSABLE_HCONN, so the check after a refused
        // connection shows that MQCONN itself wrote the handle.
        MQHCONN h = 12345;
        Codes got;
        api().MQCONN(field, &h, &got.cc, &got.rc);
        EXPECT_EQ(got.cc, c.cc) << c.name;
        EXPECT_EQ(got.rc, c.rc) << c.name;
        if (got.cc == MQCC_OK)
            Disconnect(h);
        else
            EXPECT_EQ(h, MQHC_UNUSABLE_HCONN) << c.name;
    }
}

TEST_F(Mqi, MessagesComeBackByteIdenticalInOrderThenTheQueueIsEmpty) {
    MQHCONN h = Connect();
    MQHOBJ out = Open(h, "QLHost05IN", MQOO_OUTPUT);
    MQHOBJ in = Open(h, "QLHost05IN", MQOO_INPUT_AS_Q_DEF);
    // The first length is given as 16 because the text holds a NUL and would otherwise end after
    // "first". The other two cover a message of no bytes and one of 70000, which is more than a
    // 16-bit length can hold.
    const std::string messages[] = {std::string("first\0with NUL\r\n", 16), "", std::string(70000, '\xB0')};
    for (const std::string& m : messages) EXPECT_EQ(Put(h, out, m).cc, MQCC_OK);

    for (const std::string& m : messages) {
        std::string got;
        // The 100000-byte buffer has room for the 70000-byte message, so a truncation warning
        // cannot be what makes this fail.
        Codes c = Get(h, in, got, 100000);
        EXPECT_EQ(c.cc, MQCC_OK) << c.rc;
        EXPECT_EQ(got, m);
    }
    std::string got;
    Codes empty = Get(h, in, got);
    EXPECT_EQ(empty.cc, MQCC_FAILED);
    EXPECT_EQ(empty.rc, MQRC_NO_MSG_AVAILABLE);
    Disconnect(h);
}

// Calls MQPUT and MQGET directly instead of through the fixture's helpers, because the test has to
// look at the descriptors that the calls fill in and read.
TEST_F(Mqi, PutFillsTheDescriptorAndGetMatchesItsIds) {
    MQHCONN h = Connect();
    MQHOBJ out = Open(h, "QLHost05IN", MQOO_OUTPUT);
    MQHOBJ in = Open(h, "QLHost05IN", MQOO_INPUT_SHARED);
    // The default descriptor carries no message id, which asks the queue manager to make one for
    // each put. Using two descriptors keeps both ids for the comparison and for the get below.
    MQMD first = {MQMD_DEFAULT}, second = {MQMD_DEFAULT};
    MQPMO pmo = {MQPMO_DEFAULT};
    Codes c;
    char a[] = "A", b[] = "B";
    api().MQPUT(h, out, &first, &pmo, 1, a, &c.cc, &c.rc);
    api().MQPUT(h, out, &second, &pmo, 1, b, &c.cc, &c.rc);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(first.MsgId), 4), "AMQ ");
    EXPECT_NE(std::memcmp(first.MsgId, second.MsgId, MQ_MSG_ID_LENGTH), 0);
    // The default PutDate is eight NULs, so a difference shows that the put wrote a date back into
    // the caller's descriptor.
    EXPECT_NE(std::string(first.PutDate, 8), std::string(8, '\0'));

    // Asking for the second message's id passes over the first.
    MQMD want = {MQMD_DEFAULT};
    // The default get options match on MsgId and CorrelId. The id copied here selects B, while the
    // CorrelId left at its default matches any message.
    std::memcpy(want.MsgId, second.MsgId, MQ_MSG_ID_LENGTH);
    MQGMO gmo = {MQGMO_DEFAULT};
    char buffer[8];
    MQLONG length = 0;
    api().MQGET(h, in, &want, &gmo, sizeof buffer, buffer, &length, &c.cc, &c.rc);
    ASSERT_EQ(c.cc, MQCC_OK);
    // MQGET adds no terminator, so the string is built from the returned length of 1 and not from
    // the whole 8-byte buffer.
    EXPECT_EQ(std::string(buffer, length), "B");
    // Reusing that descriptor looks for the same id again, which is gone, as in MQ.
    api().MQGET(h, in, &want, &gmo, sizeof buffer, buffer, &length, &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_NO_MSG_AVAILABLE);
    std::string got;
    // The failed search by id must have left A on the queue, so a get that names no id still finds
    // it.
    EXPECT_EQ(Get(h, in, got).cc, MQCC_OK);
    EXPECT_EQ(got, "A");
    Disconnect(h);
}

// Each case puts with the same caller-supplied user, program, date and time and changes just the
// put options, so any difference in what the get returns comes from those options.
TEST_F(Mqi, TheContextIsMqsUnlessThePutOptionsGiveItToTheCaller) {
    MQHCONN h = Connect();
    MQHOBJ q = Open(h, "QLHost05IN", MQOO_OUTPUT | MQOO_INPUT_AS_Q_DEF);
    struct Case {
        MQLONG options;
        const char* user;     // as the get returns it
        const char* program;  // the first characters of PutApplName
        const char* date;
    } cases[] = {
        {MQPMO_SET_ALL_CONTEXT, "caller", "their program", "19991231"},
        {MQPMO_NO_CONTEXT, "", "", ""},
        {MQPMO_NONE, nullptr, "mqstandin_test",
         nullptr},  // MQ's own: the user and the date are checked apart
    };
    for (const Case& c : cases) {
        MQMD md = {MQMD_DEFAULT};
        // Descriptor fields have fixed widths: "caller" and six blanks fill all 12 bytes of the
        // user field. The program name covers 13 bytes of its field, so blanks are set first.
        std::memcpy(md.UserIdentifier, "caller      ", MQ_USER_ID_LENGTH);
        std::memset(md.PutApplName, ' ', MQ_PUT_APPL_NAME_LENGTH);
        std::memcpy(md.PutApplName, "their program", 13);
        std::memcpy(md.PutDate, "19991231", 8);
        std::memcpy(md.PutTime, "23595900", 8);
        MQPMO pmo = {MQPMO_DEFAULT};
        pmo.Options = c.options;
        Codes put;
        char data[] = "m";
        api().MQPUT(h, q, &md, &pmo, 1, data, &put.cc, &put.rc);
        ASSERT_EQ(put.cc, MQCC_OK) << c.options << " " << put.rc;
        MQMD got = {MQMD_DEFAULT};
        std::string body;
        // Takes the message off again, so the next case finds its own message first, and collects
        // the descriptor in which the context came back.
        ASSERT_EQ(Get(h, q, body, 64, MQGMO_NO_WAIT, 0, nullptr, &got).cc, MQCC_OK);
        std::string user = FieldText(got.UserIdentifier, MQ_USER_ID_LENGTH);
        std::string program = FieldText(got.PutApplName, MQ_PUT_APPL_NAME_LENGTH);
        std::string date = FieldText(got.PutDate, MQ_PUT_DATE_LENGTH);
        // A null expectation stands for a value that depends on the machine or the day. It can be
        // tested just for not being the value the caller supplied.
        if (c.user)
            EXPECT_EQ(user, c.user) << c.options;
        else
            EXPECT_NE(user, "caller");
        EXPECT_EQ(program.substr(0, std::strlen(c.program)), c.program) << c.options;
        if (c.date)
            EXPECT_EQ(date, c.date) << c.options;
        else
            EXPECT_NE(date, "19991231");
    }
    Disconnect(h);
}

// A remote queue definition stores no messages itself. The put resolves through it to the
// transmission queue, so the test looks for the message there, first by depth and then by reading
// it.
TEST_F(Mqi, PutToRemoteQueueLandsOnItsTransmissionQueue) {
    MQHCONN h = Connect();
    MQHOBJ remote = Open(h, "QRHost05Peer01IN", MQOO_OUTPUT);
    ASSERT_EQ(Put(h, remote, "to the data centre").cc, MQCC_OK);

    std::vector<mqstandin::QueueDepth> depths;
    ASSERT_EQ(OpenStore()->Depths(depths), mqstandin::kStoreOk);
    // Going through all reported queues also catches a second copy: QXHost05Peer01 must hold one
    // message and the others none.
    for (const auto& d : depths) EXPECT_EQ(d.depth, d.name == "QXHost05Peer01" ? 1 : 0) << d.name;

    MQHOBJ xmitq = Open(h, "QXHost05Peer01", MQOO_INPUT_EXCLUSIVE);
    std::string got;
    EXPECT_EQ(Get(h, xmitq, got).cc, MQCC_OK);
    // The body is expected to be just the text that was put, with no transmission header in front
    // of it.
    EXPECT_EQ(got, "to the data centre");
    Disconnect(h);
}

TEST_F(Mqi, OpenRefusesWhatMqRefuses) {
    MQHCONN h = Connect();
    struct Case {
        const char* queue;
        MQLONG options;
        MQLONG rc;
    } cases[] = {
        {"QLNowhere", MQOO_OUTPUT, MQRC_UNKNOWN_OBJECT_NAME},
        {"QRHost05Peer01IN", MQOO_INPUT_AS_Q_DEF, MQRC_OPTION_NOT_VALID_FOR_TYPE},
        {"QLHost05IN", MQOO_INPUT_SHARED | MQOO_INPUT_EXCLUSIVE, MQRC_OPTIONS_ERROR},
    };
    // Each case breaks one rule: a name that is not defined, input from a remote definition, and
    // two input modes that exclude each other on a queue that does exist.
    for (const Case& c : cases) {
        Codes got;
        Open(h, c.queue, c.options, &got);
        EXPECT_EQ(got.cc, MQCC_FAILED) << c.queue;
        EXPECT_EQ(got.rc, c.rc) << c.queue;
    }
    MQOD manager = {MQOD_DEFAULT};
    // The name is that of an existing local queue, so the object type is the one thing left for
    // MQOPEN to refuse.
    manager.ObjectType = MQOT_Q_MGR + 100;  // no object type MQ knows
    std::strcpy(manager.ObjectName, "QLHost05IN");
    MQHOBJ o;
    Codes got;
    api().MQOPEN(h, &manager, MQOO_OUTPUT, &o, &got.cc, &got.rc);
    EXPECT_EQ(got.rc, MQRC_OBJECT_TYPE_ERROR);

    // The open itself succeeds; the refusal comes at the put, which is checked against the options
    // the handle was opened with.
    MQHOBJ inputOnly = Open(h, "QLHost05IN", MQOO_INPUT_AS_Q_DEF);
    EXPECT_EQ(Put(h, inputOnly, "x").rc, MQRC_NOT_OPEN_FOR_OUTPUT);
    Disconnect(h);
}

TEST_F(Mqi, TooSmallBufferKeepsTheMessageUnlessTruncationIsAccepted) {
    MQHCONN h = Connect();
    MQHOBJ out = Open(h, "QLHost05IN", MQOO_OUTPUT);
    MQHOBJ in = Open(h, "QLHost05IN", MQOO_INPUT_AS_Q_DEF);
    ASSERT_EQ(Put(h, out, "0123456789").cc, MQCC_OK);

    std::string got;
    MQLONG length = 0;
    // Ten bytes into a buffer of four: the call warns, fills the buffer with 0123 and reports the
    // full length of 10, from which a caller can size a second attempt. The message stays on the
    // queue.
    Codes kept = Get(h, in, got, 4, MQGMO_NO_WAIT, 0, &length);
    EXPECT_EQ(kept.cc, MQCC_WARNING);
    EXPECT_EQ(kept.rc, MQRC_TRUNCATED_MSG_FAILED);
    EXPECT_EQ(length, 10);
    EXPECT_EQ(got, "0123");

    // The same size of buffer, but now the message is taken off and its last six bytes are lost.
    // The get after it proves the removal by finding the queue empty.
    Codes accepted = Get(h, in, got, 4, MQGMO_ACCEPT_TRUNCATED_MSG, 0, &length);
    EXPECT_EQ(accepted.cc, MQCC_WARNING);
    EXPECT_EQ(accepted.rc, MQRC_TRUNCATED_MSG_ACCEPTED);
    EXPECT_EQ(got, "0123");
    EXPECT_EQ(Get(h, in, got).rc, MQRC_NO_MSG_AVAILABLE);
    Disconnect(h);
}

TEST_F(Mqi, WaitingGetTakesAMessagePutMeanwhileAndOtherwiseEndsEmpty) {
    MQHCONN h = Connect();
    MQHOBJ in = Open(h, "QLHost05IN", MQOO_INPUT_AS_Q_DEF);
    std::string got;
    // A steady clock is used since a change of the system time during the wait would falsify the
    // measured interval.
    auto start = std::chrono::steady_clock::now();
    Codes empty = Get(h, in, got, 64, MQGMO_WAIT, 300);
    EXPECT_EQ(empty.rc, MQRC_NO_MSG_AVAILABLE);
    // It did wait (a lower bound only: how long beyond the interval is not this test's business).
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));

    // The putter makes its own connection, since an MQ connection handle belongs by default to the
    // thread that made it. The 100 ms pause gives the main thread time to be waiting in its get
    // when the message comes.
    std::thread putter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        MQHCONN other = Connect();
        MQHOBJ out = Open(other, "QLHost05IN", MQOO_OUTPUT);
        EXPECT_EQ(Put(other, out, "late").cc, MQCC_OK);
        Disconnect(other);
    });
    // The 30 seconds are a limit and not a delay: the get returns once the message is there.
    // Should the put come first, the get finds the message at once and the test still holds.
    Codes arrived = Get(h, in, got, 64, MQGMO_WAIT, 30000);
    putter.join();
    EXPECT_EQ(arrived.cc, MQCC_OK);
    EXPECT_EQ(got, "late");

    MQGMO bad = {MQGMO_DEFAULT};
    bad.Options = MQGMO_WAIT;
    // The one negative interval MQ accepts is -1, for an unlimited wait, so -5 must be refused
    // before any waiting.
    bad.WaitInterval = -5;
    MQMD md = {MQMD_DEFAULT};
    char buffer[4];
    MQLONG length;
    Codes c;
    api().MQGET(h, in, &md, &bad, sizeof buffer, buffer, &length, &c.cc, &c.rc);
    EXPECT_EQ(c.rc, MQRC_WAIT_INTERVAL_ERROR);
    Disconnect(h);
}

TEST_F(Mqi, EndingTheQueueManagerBreaksOpenConnections) {
    MQHCONN h = Connect();
    MQHOBJ out = Open(h, "QLHost05IN", MQOO_OUTPUT);
    // The end goes through the store and not through the connection, so handle h learns of it at
    // its next call.
    ASSERT_EQ(OpenStore()->End(), mqstandin::kStoreOk);
    Codes c = Put(h, out, "after the end");
    EXPECT_EQ(c.cc, MQCC_FAILED);
    EXPECT_EQ(c.rc, MQRC_CONNECTION_BROKEN);
    // Started again, the old connection still belongs to the earlier start.
    ASSERT_EQ(OpenStore()->Start(), mqstandin::kStoreOk);
    EXPECT_EQ(Put(h, out, "after the restart").rc, MQRC_CONNECTION_BROKEN);
    // Disconnecting a broken connection still gives up the handle and resets it to the unusable
    // value. A second MQDISC then fails on the handle itself, not on the broken connection.
    Disconnect(h);
    EXPECT_EQ(h, MQHC_UNUSABLE_HCONN);
    Codes again;
    api().MQDISC(&h, &again.cc, &again.rc);
    EXPECT_EQ(again.rc, MQRC_HCONN_ERROR);
}

// Two other processes put at once while this one takes every message off: none is lost or doubled,
// and each sender's messages arrive in its order.
TEST_F(Mqi, ProcessesShareOneQueueManager) {
    // Two children of 150 messages each make the 300 that the loop below expects. Each body is
    // child:number, such as 1:42, so a message names its sender and its place in the order.
    constexpr int kPerChild = 150;
    api();  // loaded before forking, as the station has it loaded
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        // Both forks come before the parent connects, so no child inherits a live connection
        // handle, and each one connects for itself.
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A failed expectation in a child would not reach the parent's test result, so failed
            // puts are counted here and handed over as the exit status.
            int failures = 0;
            MQHCONN h = Connect();
            MQHOBJ out = Open(h, "QLHost05IN", MQOO_OUTPUT);
            for (int i = 0; i < kPerChild; ++i)
                if (Put(h, out, std::to_string(child) + ":" + std::to_string(i)).cc != MQCC_OK) ++failures;
            Disconnect(h);
            ::_exit(failures == 0 ? 0 : 1);  // no destructors: the parent's state is not ours
        }
        children.push_back(pid);
    }
    MQHCONN h = Connect();
    MQHOBJ in = Open(h, "QLHost05IN", MQOO_INPUT_SHARED);
    int next[2] = {0, 0};
    std::set<std::string> seen;
    // The children may still be starting when this begins, hence the wait on each get. A lost
    // message shows as a get that runs out of time before all 300 have come.
    for (int n = 0; n < 2 * kPerChild; ++n) {
        std::string got;
        Codes c = Get(h, in, got, 64, MQGMO_WAIT, 30000);
        ASSERT_EQ(c.cc, MQCC_OK) << "after " << n << " messages: " << c.rc;
        int child = got[0] - '0';
        ASSERT_TRUE(child == 0 || child == 1) << got;
        // The two senders may interleave in any way, so each has its own counter: 0:0, 1:0, 0:1 is
        // fine, while 0:1 before 0:0 fails.
        EXPECT_EQ(got, std::to_string(child) + ":" + std::to_string(next[child]));
        ++next[child];
        seen.insert(got);
    }
    // Collecting the children leaves no zombies and tells a normal exit with status 0 from failed
    // puts or an end by a signal.
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // A set drops duplicates, so 300 entries after 300 gets mean that no message came twice. The
    // empty queue checked next rules out extra ones.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(2 * kPerChild));
    std::string got;
    EXPECT_EQ(Get(h, in, got).rc, MQRC_NO_MSG_AVAILABLE);
    Disconnect(h);
}

}  // namespace
}  // namespace mqstandin_test
