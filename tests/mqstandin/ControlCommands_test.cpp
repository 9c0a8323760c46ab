// The control commands: MQ's exit codes over a queue manager's life, the listener, the stand-in's own
// commands, and the generated scripts' shell counterparts run through the links in bin/mqbin/.
#include "mqstandin/ControlCommands.h"

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include "StandinFixture.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/PosixOnly.h"

namespace mqstandin_test {
namespace {

struct Outcome {
    int rc;
    std::string out, err;
};

// Runs the command inside the test process. The first word is the command's name and the rest its
// arguments, so `line` must not be empty. `input` takes the place of standard input.
Outcome Command(const std::vector<std::string>& line, const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out, err;
    std::vector<std::string> args(line.begin() + 1, line.end());
    int rc = mqstandin::RunControlCommand(line.front(), args, in, out, err);
    return {rc, out.str(), err.str()};
}

// Waits (up to a minute) until `done` holds; false when it never did.
template <typename Condition>
bool WaitUntil(Condition done) {
    // A steady clock, so a change of the system time neither shortens nor lengthens the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The condition is looked at before the deadline, so one that comes true during the last pause
    // still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class ControlCommands : public ::testing::Test {
  protected:
    // Commands run in this process find their data through this variable, so each test works in
    // its own temporary home.
    void SetUp() override { platform::SetEnv("MQSTANDIN_DATA", home_.File("mq")); }
    void TearDown() override { platform::UnsetEnv("MQSTANDIN_DATA"); }
    // Opens the store afresh at each call, so it shows what commands in other threads or processes
    // have written by then. If opening fails, the test is marked failed and a default state is
    // returned instead of using a null store.
    mqstandin::QueueManagerState State(const char* qm) {
        std::unique_ptr<mqstandin::QueueManagerStore> store;
        EXPECT_EQ(mqstandin::QueueManagerStore::Open(home_.File("mq"), qm, store), mqstandin::kStoreOk);
        mqstandin::QueueManagerState s;
        if (store) store->ReadState(s);
        return s;
    }
    testing_support::TempHome home_;
};

TEST_F(ControlCommands, ExitCodesOverAQueueManagersLife) {
    // The steps build on each other and must stay in this order: QMA is created, started, ended
    // and deleted, and the same command gives another code at each stage. QMB is never created,
    // which the dspmq row after the refused crtmqm rows confirms. In the row with 300 and 300 each
    // number is within its own range, but their sum of 600 is above 511.
    struct Step {
        std::vector<std::string> line;
        int rc;
        const char* says;  // a piece of stdout or stderr
    } steps[] = {
        {{"strmqm", "QMA"}, 16, "does not exist"},
        {{"crtmqm", "-lf", "2048", "-lp", "5", "-ls", "20", "QMA"}, 0, "created"},
        {{"crtmqm", "QMA"}, 8, "already exists"},
        {{"crtmqm", "QM;rm"}, 72, "not valid"},
        {{"crtmqm", "-lf"}, 36, "Usage: crtmqm"},
        {{"crtmqm", "-k", "QMB"}, 36, "unknown option -k"},
        // log options outside MQ's ranges on Linux
        {{"crtmqm", "-lf", "63", "QMB"}, 115, "64 to 65535"},
        {{"crtmqm", "-lf", "65536", "QMB"}, 115, "64 to 65535"},
        {{"crtmqm", "-lf", "2k", "QMB"}, 115, "not valid"},
        {{"crtmqm", "-lp", "1", "QMB"}, 39, "2 to 510"},
        {{"crtmqm", "-ls", "0", "QMB"}, 39, "1 to 509"},
        {{"crtmqm", "-lp", "300", "-ls", "300", "QMB"}, 39, "more than 511"},
        {{"dspmq", "-m", "QMB"}, 16, "does not exist"},
        {{"endmqm", "QMA"}, 40, "not available"},
        {{"runmqsc", "QMA"}, 20, "not available"},
        {{"strmqm", "QMA"}, 0, "started"},
        {{"strmqm", "QMA"}, 5, "running"},
        {{"dspmq"}, 0, "STATUS(Running)"},
        {{"dltmqm", "QMA"}, 5, "running"},
        {{"endmqm", "-w", "QMA"}, 0, "ended"},
        {{"dspmq", "-m", "QMA"}, 0, "STATUS(Ended normally)"},
        {{"dltmqm", "QMA"}, 0, "deleted"},
        {{"dltmqm", "QMA"}, 16, "does not exist"},
        {{"frobmqm", "QMA"}, 2, "unknown command"},
    };
    for (const Step& s : steps) {
        Outcome r = Command(s.line);
        // Joined because a message may go to either stream.
        std::string said = r.out + r.err;
        EXPECT_EQ(r.rc, s.rc) << s.line.front() << " " << s.line.back() << "\n" << said;
        EXPECT_NE(said.find(s.says), std::string::npos) << s.line.front() << "\n" << said;
    }
}

TEST_F(ControlCommands, ServersAndListenerFollowTheQueueManager) {
    ASSERT_EQ(Command({"crtmqm", "QMA"}).rc, 0);
    // Both servers are refused with 20 while the queue manager exists but is not running.
    EXPECT_EQ(Command({"strmqcsv", "QMA"}).rc, 20);  // not running
    EXPECT_EQ(Command({"runmqlsr", "-m", "QMA", "-t", "tcp", "-p1414"}).rc, 20);
    ASSERT_EQ(Command({"strmqm", "QMA"}).rc, 0);
    EXPECT_TRUE(State("QMA").commandServer);  // strmqm starts it, as MQ does
    EXPECT_EQ(Command({"endmqcsv", "QMA"}).rc, 0);
    EXPECT_FALSE(State("QMA").commandServer);
    EXPECT_EQ(Command({"strmqcsv", "QMA"}).rc, 0);
    EXPECT_EQ(Command({"strmqcsv", "QMA"}).rc, 10);  // already running
    EXPECT_TRUE(State("QMA").commandServer);

    // Refused for their arguments, with the queue manager running: an unsupported transport, a
    // port that is not a number, and 65536, one above the highest TCP port.
    EXPECT_EQ(Command({"runmqlsr", "-m", "QMA", "-t", "lu62"}).rc, 20);
    EXPECT_EQ(Command({"runmqlsr", "-m", "QMA", "-t", "tcp", "-p", "14x4"}).rc, 20);
    EXPECT_EQ(Command({"runmqlsr", "-m", "QMA", "-t", "tcp", "-p", "65536"}).rc, 20);
    // runmqlsr stays in the foreground until endmqlsr ends it, as MQ's does
    auto listener = std::async(std::launch::async, [] {
        return Command({"runmqlsr", "-m", "QMA", "-t", "tcp", "-p1414"});
    });
    ASSERT_TRUE(WaitUntil([&] { return State("QMA").listener; }));
    EXPECT_EQ(State("QMA").listenerPort, "1414");
    // A wait of zero only asks: timeout means that the command is still in the foreground.
    EXPECT_EQ(listener.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // The queue manager is ended before the listener on purpose, to show that this stops the
    // command server but not the listener.
    ASSERT_EQ(Command({"endmqm", "-w", "QMA"}).rc, 0);
    EXPECT_FALSE(State("QMA").commandServer);
    EXPECT_TRUE(State("QMA").listener);  // MQ's listener outlives the queue manager until endmqlsr
    ASSERT_EQ(Command({"endmqlsr", "-m", "QMA"}).rc, 0);
    Outcome ended = listener.get();
    EXPECT_EQ(ended.rc, 0) << ended.out << ended.err;
    EXPECT_NE(ended.out.find("ended"), std::string::npos) << ended.out;
    EXPECT_FALSE(State("QMA").listener);
}

TEST_F(ControlCommands, ChlstatusAndDepthForTestsAndOperators) {
    ASSERT_EQ(mqstandin::CreateStartedQueueManager(home_.File("mq"), kQmgr, kDefinitions), 0);
    // The rows change one channel in turn: the first leaves it RETRYING, although the status was
    // given in small letters, and the second RUNNING with a last message time. The refused rows
    // change nothing, so RUNNING is what the store must hold afterwards. Bad usage gives 2, an
    // unknown object 1.
    struct Case {
        std::vector<std::string> line;
        int rc;
        const char* says;
    } cases[] = {
        {{"chlstatus", kQmgr, "CHHost05Peer01", "retrying"}, 0, "RETRYING"},
        {{"chlstatus", kQmgr, "CHHost05Peer01", "RUNNING", "--last-msg"}, 0, "RUNNING"},
        {{"chlstatus", kQmgr, "CHHost05Peer01", "BROKEN"}, 2, "not a channel status"},
        {{"chlstatus", kQmgr, "CHNowhere", "STOPPED"}, 1, "not defined"},
        {{"chlstatus", "QMNowhere", "CHHost05Peer01", "STOPPED"}, 1, "does not exist"},
        {{"chlstatus", kQmgr}, 2, "Usage"},
        {{"depth", kQmgr, "QLNowhere"}, 1, "no local queue"},
    };
    for (const Case& c : cases) {
        Outcome r = Command(c.line);
        EXPECT_EQ(r.rc, c.rc) << c.line.back() << "\n" << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.line.back() << "\n" << r.out << r.err;
    }
    mqstandin::ChannelRecord channel;
    std::unique_ptr<mqstandin::QueueManagerStore> store;
    ASSERT_EQ(mqstandin::QueueManagerStore::Open(home_.File("mq"), kQmgr, store), mqstandin::kStoreOk);
    ASSERT_EQ(store->FindChannel("CHHost05Peer01", channel), mqstandin::kStoreOk);
    EXPECT_EQ(channel.status, MQCHS_RUNNING);
    EXPECT_FALSE(channel.lastMsgTime.empty());
    EXPECT_FALSE(channel.startTime.empty());  // became running: its start is now

    mqstandin::StoredMessage m;
    m.data = "x";
    mqstandin::QueueManagerState state;
    // Read first because Put takes the queue manager's current start count along with the message.
    ASSERT_EQ(store->ReadState(state), mqstandin::kStoreOk);
    ASSERT_EQ(store->Put(state.startCount, "QXHost05Peer01", m), mqstandin::kStoreOk);
    Outcome all = Command({"depth", kQmgr});
    EXPECT_EQ(all.rc, 0);
    EXPECT_NE(all.out.find("QLHost05IN"), std::string::npos) << all.out;
    Outcome one = Command({"depth", kQmgr, "QXHost05Peer01"});
    EXPECT_EQ(one.rc, 0);
    // The line begins with the queue's name, 14 characters long, and ends with its depth, 1 for
    // the single message put above.
    EXPECT_EQ(one.out.substr(0, 14), "QXHost05Peer01");
    EXPECT_NE(one.out.find("XMITQ"), std::string::npos);
    EXPECT_EQ(one.out.substr(one.out.size() - 2), "1\n") << one.out;
}

// The shell counterparts the configuration tool writes, run as the station runs them: by /bin/sh, with
// bin/mqbin/ on PATH, so every command is found by its MQ name.
TEST_F(ControlCommands, GeneratedScriptsCreateStartAndStopAQueueManager) {
    POSIX_ONLY("the test bed writes sh scripts");
    const std::string dir = home_.Dir() + "mqhost/";
    // Changing to the script's own directory lets the scripts read their .cfg files by bare name,
    // wherever they are called from.
    const std::string head = "#!/bin/sh\ncd \"$(dirname \"$0\")\" || exit 1\n";
    home_.Write("mqhost/create.cfg",
                "def ql('QLHost05IN') USAGE(NORMAL)\ndef ql('QXHost05Peer01') USAGE(XMITQ)\n"
                "def chl('CHHost05Peer01') CHLTYPE(SDR) xmitq('QXHost05Peer01') conname('192.0.2.10(1414)')\n"
                "def chl('CHPeer01Host05') CHLTYPE(RCVR) \nend\n");
    // A bare `exit` passes on the status of the command that failed, which is how crtmqm's 8
    // becomes the script's own exit code in the second run.
    home_.Write("mqhost/create.sh",
                head +
                    "crtmqm -lf 2048 -lp 5 -ls 20 QMHost05 || exit\n\nstrmqm QMHost05 || exit\n\n"
                    "runmqsc QMHost05<create.cfg || exit\n");
    home_.Write("mqhost/st.cfg", "sta chl('CHHost05Peer01')\nsta chl('CHPeer01Host05')\nend\n");
    // Status 5 from strmqm means already running and is let through; any other failure ends the
    // script with that code. The listener is put in the background, or the script would not return
    // until endmqlsr.
    home_.Write(
        "mqhost/st.sh",
        head +
            "export MQTCPSDRPORT=1450,1499\n\nstrmqm QMHost05 || { rc=$?; [ $rc -eq 5 ] || exit $rc; }\n\n"
            "runmqsc QMHost05<st.cfg\n\nrunmqlsr -m QMHost05 -t tcp -p1414 &\n");
    home_.Write("mqhost/sd.cfg", "stop chl('CHHost05Peer01')\nstop chl('CHPeer01Host05')\nend\n");
    // The commands are not chained, so a failing runmqsc does not keep the queue manager from
    // ending, and the script's exit code is that of its last command, endmqlsr.
    home_.Write("mqhost/sd.sh",
                head + "runmqsc QMHost05<sd.cfg\nendmqm -w QMHost05\n\nendmqlsr -m QMHost05\n");
    home_.Write("mqhost/remove.sh", head + "dltmqm QMHost05\n");

    auto run = [&](const char* script) {
        platform::ProcessSpec spec;
        spec.argv = {"/bin/sh", dir + script};
        spec.environment = {{"PATH", std::string(STATION_BIN_DIR) + "/mqbin:/usr/bin:/bin"},
                            {"MQSTANDIN_DATA", home_.File("mq")}};
        // Each script has its own output file. The listener that st.sh leaves behind inherits it
        // and goes on writing there after the script has ended.
        spec.outputFile = home_.File(std::string(script) + ".out");
        int exitCode = -1;
        EXPECT_EQ(platform::RunAndWait(spec, 60000, exitCode), 0) << script;
        return exitCode;
    };
    // The status is optional: a channel that is defined but has none gives an empty value, while
    // an unknown channel fails the lookup.
    auto status = [&](const char* channel) {
        std::unique_ptr<mqstandin::QueueManagerStore> store;
        EXPECT_EQ(mqstandin::QueueManagerStore::Open(home_.File("mq"), kQmgr, store), mqstandin::kStoreOk);
        mqstandin::ChannelRecord c;
        if (store) {
            EXPECT_EQ(store->FindChannel(channel, c), mqstandin::kStoreOk) << channel;
        }
        return c.status;
    };

    EXPECT_EQ(run("create.sh"), 0) << home_.Read("create.sh.out");
    EXPECT_NE(home_.Read("create.sh.out").find("All valid MQSC commands were processed."), std::string::npos)
        << home_.Read("create.sh.out");
    ASSERT_TRUE(State(kQmgr).running);
    // run again on the queue manager it made, create.sh stops at crtmqm with its exit code
    EXPECT_EQ(run("create.sh"), 8);
    EXPECT_NE(home_.Read("create.sh.out").find("AMQ8110E"), std::string::npos) << home_.Read("create.sh.out");

    // The queue manager created runs already: st.sh's strmqm says so (5) and the script goes on; the
    // listener it leaves running records itself.
    EXPECT_EQ(run("st.sh"), 0) << home_.Read("st.sh.out");
    EXPECT_EQ(status("CHHost05Peer01"), MQCHS_RUNNING);
    EXPECT_EQ(status("CHPeer01Host05"), std::nullopt);  // a receiver waits for its peer
    EXPECT_TRUE(WaitUntil([&] { return State(kQmgr).listener; })) << home_.Read("st.sh.out");

    // sd.sh: the inactive receiver cannot be stopped (runmqsc gives 10), the queue manager still ends
    EXPECT_EQ(run("sd.sh"), 0) << home_.Read("sd.sh.out");
    EXPECT_NE(home_.Read("sd.sh.out").find("AMQ9533E"), std::string::npos) << home_.Read("sd.sh.out");
    EXPECT_FALSE(State(kQmgr).running);
    EXPECT_FALSE(State(kQmgr).listener);
    EXPECT_EQ(status("CHHost05Peer01"), MQCHS_STOPPED);
    // The listener is a separate process whose closing message may come after sd.sh has returned,
    // so it is waited for in st.sh's output.
    EXPECT_TRUE(WaitUntil([&] { return home_.Read("st.sh.out").find("' ended.") != std::string::npos; }))
        << home_.Read("st.sh.out");

    // This time the queue manager is stopped, so st.sh has to start it itself; the first run only
    // met one that was already running.
    EXPECT_EQ(run("st.sh"), 0) << home_.Read("st.sh.out");
    EXPECT_TRUE(State(kQmgr).running);
    EXPECT_TRUE(WaitUntil([&] { return State(kQmgr).listener; })) << home_.Read("st.sh.out");
    EXPECT_EQ(run("sd.sh"), 0);
    // Must come after sd.sh, because dltmqm refuses a running queue manager. The missing data file
    // then shows that it is really gone.
    EXPECT_EQ(run("remove.sh"), 0) << home_.Read("remove.sh.out");
    EXPECT_FALSE(platform::FileExists(mqstandin::QueueManagerStore::FilePath(home_.File("mq"), kQmgr)));
}

}  // namespace
}  // namespace mqstandin_test
