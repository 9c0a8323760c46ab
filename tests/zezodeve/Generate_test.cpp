#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "SetupFixture.h"
#include "mqstandin/Admin.h"
#include "mqstandin/MqApi.h"
#include "mqstandin/QueueManagerStore.h"
#include "platform/Environment.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "support/PosixOnly.h"
#include "zezodeve/MqSetup.h"

using namespace zezodeve;
using zezodeve_test::kExampleConfig;
using zezodeve_test::SetupFixture;

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<platform::FileInfo> found;
    platform::FindFiles(dir, "*", found);
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.name);
    // Sorted, so that comparisons do not hang on the order in which the directory is listed.
    // Capitals come before small letters, which puts HarvoSetEnv.exe first.
    std::sort(names.begin(), names.end());
    return names;
}

// Sets an environment variable for the life of the object, as the scripts started meanwhile see it.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // The value is copied before the change, because setting the variable may invalidate the
        // pointer getenv gave. No value means the variable was not set, and the destructor then
        // removes it instead of leaving it empty.
        if (const char* old = std::getenv(name)) old_ = old;
        platform::SetEnv(name, value);
    }
    // A copy would restore the variable a second time. PathPrefix can still return one by value,
    // as the object is built directly in the caller's variable.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (old_)
            platform::SetEnv(name_, old_->c_str());
        else
            platform::UnsetEnv(name_);
    }

  private:
    // Not owned: the name has to outlive the object, as the string literals passed here do.
    const char* name_;
    std::optional<std::string> old_;
};

// Puts `dir` first on PATH.
ScopedEnv PathPrefix(const std::string& dir) {
    const char* path = std::getenv("PATH");
    // The old PATH stays behind the new directory, so sh and the tools the scripts use are still
    // found.
    return ScopedEnv("PATH", dir + ":" + (path ? path : ""));
}

// Stand-ins for MQ's control commands that note how they were called, where, and what runmqsc read.
void WriteRecordingCommands(const testing_support::TempHome& home) {
    // Each call adds "<command> <arguments> in <directory>" to the file named by MQ_CALLS, which
    // must be set before the scripts run. For runmqsc the first line of its input follows, without
    // its carriage return.
    for (auto name : {"crtmqm", "strmqm", "runmqsc"}) {
        std::string path = "bin/" + std::string(name);
        home.Write(
            path,
            "#!/bin/sh\n"
            "echo \"$(basename \"$0\") $* in $(pwd)\" >> \"$MQ_CALLS\"\n"
            "if [ \"$(basename \"$0\")\" = runmqsc ]; then head -n 1 | tr -d '\\r' >> \"$MQ_CALLS\"; fi\n");
        platform::MakeExecutable(home.File(path));
    }
}

}  // namespace

TEST(GenerateAll, WritesEveryFileFromTheDemoTemplates) {
    POSIX_ONLY("the test bed writes sh scripts");
    SetupFixture f;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(STATION_SOURCE_DIR) + "/demo/config")) {
        std::string name = entry.path().filename().string();
        // Only the description, the templates and the helper program are taken over; other demo
        // files are passed by.
        if (name == "exp_config.ini" || name.ends_with(".tpl") || name == "HarvoSetEnv.exe") {
            std::string text;
            platform::ReadWholeFile(entry.path().string(), text);
            f.Template(name, text);
        }
    }
    MqSetup setup(f.context);
    setup.ResetModel();
    setup.SetDirectories(f.dirs);
    setup.SetHostNumber("5");
    setup.SetChoices(0, NET_HARVO, IP_DYNAMIC);
    setup.LoadDescription(f.DescriptionPath());
    setup.BuildChannels();
    // A refused text would make GenerateAll stop with kUnsafeModel, and without channels the files
    // below would prove little, so both are settled first.
    ASSERT_TRUE(setup.RefusedTexts().empty());
    ASSERT_FALSE(setup.Channels().empty());

    std::filesystem::remove(f.home.File("mq"));  // GenerateAll makes the output directory itself
    EXPECT_EQ(setup.GenerateAll(), 0);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(f.prompt.shown.empty()) << f.prompt.shown.front().text;
    EXPECT_EQ(FilesIn(f.home.File("mq")),
              (std::vector<std::string>{"HarvoSetEnv.exe", "create.bat", "create.cfg", "create.sh",
                                        "remove.bat", "remove.sh", "reset.bat", "reset.cfg", "reset.sh",
                                        "sd.bat", "sd.cfg", "sd.sh", "setenv.bat", "setenv.sh", "st.bat",
                                        "st.cfg", "st.sh", "zez2a.ini", "zez2a.reg"}));
    // The transport settings end up in two places, the output directory and the transport's own
    // config directory, with the same content.
    EXPECT_EQ(f.home.Read("hvt/config/zez2a.ini"), f.Out("zez2a.ini"));
    EXPECT_NE(f.Out("zez2a.reg").find("ZEZ2A\\ENT201]"), std::string::npos);
}

TEST(GenerateAll, WritesNothingFromARefusedName) {
    SetupFixture f;
    MqSetup setup(f.context);
    // The quote and bracket in the added name would close a quoted name early in an MQSC command.
    f.Load(setup, std::string(kExampleConfig) + "RQMGR_PROD=Peer01')\r\n", "5", 0, NET_HARVO, IP_DYNAMIC);
    ASSERT_FALSE(setup.RefusedTexts().empty());
    EXPECT_EQ(setup.GenerateAll(), kUnsafeModel);
    // The refusal comes before the first file is written, so neither directory holds a partial
    // set.
    EXPECT_TRUE(FilesIn(f.home.File("mq")).empty());
    EXPECT_FALSE(f.home.Exists("hvt/config/zez2a.ini"));
}

TEST(GenerateAll, GoesOnAfterAFailedStep) {
    POSIX_ONLY("the test bed writes sh scripts");
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    EXPECT_EQ(setup.GenerateAll(), kStepsFailed);  // no helper, no environment or transport template
    // Three missing inputs give four messages: without its template there is no zez2a.ini, so the
    // copy of it fails as well.
    EXPECT_EQ(f.Messages(), (std::vector<std::string>{"拷贝HarvoSetEnv.exe失败", "打开设置模板文件出错！",
                                                      "打开设置模板文件出错！", "拷贝ini文件失败."}));
    EXPECT_TRUE(f.home.Exists("mq/create.cfg") && f.home.Exists("mq/st.sh") && f.home.Exists("mq/zez2a.reg"));
}

TEST(RunScripts, RunsCreateStartAndEnvironmentInTheOutputDirectory) {
    POSIX_ONLY("the test bed writes sh scripts");
    struct Case {
        // The address choice decides whether the start script is run: with IP_DYNAMIC a second
        // strmqm and a runmqsc that starts the sender channel follow, with IP_FIXED neither does.
        // The environment script comes last in both.
        int ip;
        std::string calls;
    } cases[] = {
        {IP_DYNAMIC,
         "crtmqm -lf 2048 -lp 5 -ls 20 QMHost05 in @\nstrmqm QMHost05 in @\nrunmqsc QMHost05 in @\n"
         "****Auto Generated by ZezodeVE\nstrmqm QMHost05 in @\nrunmqsc QMHost05 in @\nsta "
         "chl('CHHost05Peer01')\n"
         "setenv 000000000000000005 in @\n"},
        {IP_FIXED,
         "crtmqm -lf 2048 -lp 5 -ls 20 QMHost05 in @\nstrmqm QMHost05 in @\nrunmqsc QMHost05 in @\n"
         "****Auto Generated by ZezodeVE\nsetenv 000000000000000005 in @\n"},
    };
    for (const auto& c : cases) {
        // A new home for each case, so calls.txt starts without the calls of the case before.
        SetupFixture f;
        WriteRecordingCommands(f.home);
        ScopedEnv path = PathPrefix(f.home.File("bin"));
        ScopedEnv callLog("MQ_CALLS", f.home.File("calls.txt"));
        f.Template("setenv.bat.tpl", "rem <%HOSTID>\r\n");
        f.Template("setenv.sh.tpl", "echo \"setenv <%HOSTID> in $(pwd)\" >> \"$MQ_CALLS\"\n");
        f.Template("zez2a.ini.tpl", "[ENT201]\r\nqName=QL<%QMGR>IN\r\n");
        MqSetup setup(f.context);
        f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, c.ip);
        // The result is not checked: no HarvoSetEnv.exe is supplied here, and that step fails
        // without keeping the others from their work.
        setup.GenerateAll();
        std::string before = platform::GetCurrentDirectory();
        EXPECT_EQ(setup.RunScripts(), 0);
        EXPECT_EQ(platform::GetCurrentDirectory(), before);
        std::string calls = f.home.Read("calls.txt");
        // The output directory differs from run to run, so it is replaced by "@". The search may
        // begin at the start each time, as "@" cannot contain the path again.
        for (std::size_t at; (at = calls.find(f.home.File("mq"))) != std::string::npos;)
            calls.replace(at, f.home.File("mq").size(), "@");
        EXPECT_EQ(calls, c.calls);
        // The template's QL<%QMGR>IN becomes QLHost05IN in zez2a.ini, and RunScripts carries it
        // into the registry. A missing value turns into "?" and fails the comparison.
        EXPECT_EQ(f.registry.GetString(std::string(kTransportKey) + "ENT201", "qName").value_or("?"),
                  "QLHost05IN");
        EXPECT_NE(f.home.Read("log/cfg/20240131.log").find("create.sh"), std::string::npos);
    }
}

TEST(RunScripts, CreateAndStartAStandinQueueManagerThatStopScriptEnds) {
    POSIX_ONLY("the test bed writes sh scripts");
    const std::string mqbin = std::string(STATION_BIN_DIR) + "/mqbin";
    ASSERT_TRUE(platform::FileExists(mqbin + "/crtmqm"))
        << "the stand-in's commands are built with this test";
    SetupFixture f;
    const std::string data = f.home.File("mqdata");
    ScopedEnv path = PathPrefix(mqbin);
    ScopedEnv dataDir("MQSTANDIN_DATA", data);
    f.Template("setenv.bat.tpl", "rem\r\n");
    f.Template("setenv.sh.tpl", "true\n");
    f.Template("zez2a.ini.tpl", "");
    f.context.scriptOutput = f.home.File("scripts.log");
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    setup.GenerateAll();
    ASSERT_EQ(setup.RunScripts(), 0);

    std::unique_ptr<mqstandin::QueueManagerStore> store;
    ASSERT_EQ(mqstandin::QueueManagerStore::Open(data, "QMHost05", store), mqstandin::kStoreOk)
        << f.home.Read("scripts.log");
    mqstandin::QueueManagerState state;
    ASSERT_EQ(store->ReadState(state), mqstandin::kStoreOk);
    EXPECT_TRUE(state.running);

    std::vector<mqstandin::QueueDefinition> queues;
    ASSERT_EQ(store->ListQueues("*", queues), mqstandin::kStoreOk);
    std::vector<std::string> queueRows;
    for (const auto& q : queues)
        queueRows.push_back(q.name + " " + q.usage + " " + q.remoteQueueManager + " " + q.remoteQueue + " " +
                            q.transmissionQueue);
    std::sort(queueRows.begin(), queueRows.end());
    EXPECT_EQ(queueRows,
              (std::vector<std::string>{
                  "QLHost05IN NORMAL   ", "QLHost05OUT NORMAL   ", "QLHost05PROGRESS NORMAL   ",
                  "QRHost05Peer01IN NORMAL QMPeer01 QLPeer01IN QXHost05Peer01", "QXHost05Peer01 XMITQ   "}))
        << f.home.Read("scripts.log");

    std::vector<mqstandin::ChannelRecord> channels;
    ASSERT_EQ(store->ListChannels("*", channels), mqstandin::kStoreOk);
    std::vector<std::string> channelRows;
    for (const auto& c : channels)
        channelRows.push_back(c.definition.name + " " + c.definition.type + " " +
                              c.definition.transmissionQueue + " " + c.definition.connectionName + " " +
                              std::to_string(c.status.value_or(-1)));
    std::sort(channelRows.begin(), channelRows.end());
    const std::string running = std::to_string(MQCHS_RUNNING);
    EXPECT_EQ(channelRows,
              (std::vector<std::string>{"CHHost05Peer01 SDR QXHost05Peer01 192.0.2.10(1414) " + running,
                                        "CHPeer01Host05 RQSTR  192.0.2.10(1414) " + running}));

    platform::ProcessSpec stop;
    stop.argv = {"sh", "sd.sh"};
    stop.workingDirectory = setup.OutputDir();
    stop.outputFile = f.home.File("scripts.log");
    int exitCode = -1;
    ASSERT_EQ(platform::RunAndWait(stop, 60000, exitCode), 0);
    EXPECT_EQ(exitCode, 0) << f.home.Read("scripts.log");
    ASSERT_EQ(store->ReadState(state), mqstandin::kStoreOk);
    EXPECT_FALSE(state.running);
    mqstandin::ChannelRecord sender;
    ASSERT_EQ(store->FindChannel("CHHost05Peer01", sender), mqstandin::kStoreOk);
    EXPECT_EQ(sender.status.value_or(-1), MQCHS_STOPPED);
}

// What a real queue manager answers to a second creation reaches the operator: crtmqm refuses the
// queue manager that exists (AMQ8110E, 8), nothing after it runs, and the way to apply the change is
// told. A control command that is not there at all is a failure too.
TEST(RunScripts, ReportsAFailedStepWithWhatMqAnswered) {
    POSIX_ONLY("the test bed writes a failing create.sh, run by sh");
    const std::string mqbin = std::string(STATION_BIN_DIR) + "/mqbin";
    SetupFixture f;
    ScopedEnv dataDir("MQSTANDIN_DATA", f.home.File("mqdata"));
    // the template defines a queue the tool defines too: MQ answers the second definition with AMQ8150E
    f.Template("create.cfg.tpl", "def ql('QL<%QMGR>IN')\r\n");
    f.Template("HarvoSetEnv.exe", "#!/bin/sh\n");
    f.Template("setenv.bat.tpl", "rem\r\n");
    f.Template("zez2a.ini.tpl", "[ENT201]\r\nqName=QL<%QMGR>IN\r\n");
    f.context.scriptOutput = f.home.File("scripts.log");
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    ASSERT_EQ(setup.GenerateAll(), 0);
    // Read anew at each call, because every run adds to the same day log.
    auto log = [&f] { return f.home.Read("log/cfg/20240131.log"); };
    {
        // Replaces PATH instead of adding to it, and only within this block. sh is still found, so
        // create.sh starts and fails at its first MQ command.
        ScopedEnv path("PATH", "/usr/bin:/bin");  // no MQ commands at all
        EXPECT_EQ(setup.RunScripts(), kStepsFailed);
        EXPECT_NE(f.Messages().back().find("create.sh"), std::string::npos) << f.Messages().back();
        EXPECT_NE(log().find("crtmqm: not found"), std::string::npos) << log();
    }
    ScopedEnv path = PathPrefix(mqbin);
    f.prompt.shown.clear();
    EXPECT_EQ(setup.RunScripts(), kStepsFailed);
    // The queue manager had already been created when the definitions failed, which is why the
    // next run meets an existing one.
    EXPECT_NE(log().find("create.sh结束，返回10"), std::string::npos) << log();
    // The log shows the tool's own definition, told by its USAGE(NORMAL); the template's line has
    // none.
    EXPECT_NE(log().find("def ql('QLHost05IN') USAGE(NORMAL)\r\n"), std::string::npos) << log();
    EXPECT_NE(log().find("AMQ8150E"), std::string::npos) << log();
    EXPECT_NE(log().find("One valid MQSC command could not be processed."), std::string::npos) << log();
    EXPECT_EQ(log().find("st.sh结束"), std::string::npos) << "st.sh ran after the failed create.sh\n"
                                                          << log();
    // The transport settings are not carried into the registry once create.sh has failed.
    EXPECT_FALSE(f.registry.KeyExists(std::string(kTransportKey) + "ENT201"));
    EXPECT_NE(f.home.Read("scripts.log").find("AMQ8150E"), std::string::npos);  // handed on as well

    // run again: crtmqm refuses the queue manager that exists, and the operator is told how to apply
    // a changed configuration
    f.prompt.shown.clear();
    EXPECT_EQ(setup.RunScripts(), kStepsFailed);
    // The log still holds the earlier runs, but their create.sh did not end with 8, so this text
    // can only come from the last one.
    EXPECT_NE(log().find("create.sh结束，返回8"), std::string::npos) << log();
    EXPECT_NE(log().find("AMQ8110E"), std::string::npos) << log();
    // A single message has to carry both MQ's answer and the script to use, so the operator need
    // not open the log.
    ASSERT_EQ(f.Messages().size(), 1u);
    EXPECT_NE(f.Messages()[0].find("AMQ8110E"), std::string::npos) << f.Messages()[0];
    EXPECT_NE(f.Messages()[0].find("remove.sh"), std::string::npos) << f.Messages()[0];
}

// A queue manager made before the progress queue existed gets it, and the send profiles of the
// deployed zez2a.ini name it (the earlier file kept as a backup); a second run changes nothing.
TEST(AddProgressQueue, DefinesTheQueueOnTheRunningQueueManagerAndNamesItInTheSendProfiles) {
    POSIX_ONLY("the test bed writes sh scripts");
    const std::string mqbin = std::string(STATION_BIN_DIR) + "/mqbin";
    ASSERT_TRUE(platform::FileExists(mqbin + "/runmqsc"))
        << "the stand-in's commands are built with this test";
    SetupFixture f;
    const std::string data = f.home.File("mqdata");
    ScopedEnv path = PathPrefix(mqbin);
    ScopedEnv dataDir("MQSTANDIN_DATA", data);
    std::string transcript;
    ASSERT_EQ(mqstandin::CreateStartedQueueManager(data, "QMHost05", "def ql('QLHost05IN')\n", &transcript),
              0)
        << transcript;
    const std::string ini =
        "[MFT101]\r\nqmgrName=QMHost05\r\nqName=QRHost05Peer01IN\r\n\r\n"
        "[TRN101]\r\nqmgrName=QMHost05\r\nqName=QRHost05Peer01IN\r\nprogressQName=MINE\r\n\r\n"
        "[ENT201]\r\nqmgrName=QMHost05\r\nqName=QLHost05IN\r\n";
    f.home.Write("hvt/config/zez2a.ini", ini);
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(setup.AddProgressQueue(), 0) << f.home.Read("log/cfg/20240131.log");
        std::unique_ptr<mqstandin::QueueManagerStore> store;
        ASSERT_EQ(mqstandin::QueueManagerStore::Open(data, "QMHost05", store), mqstandin::kStoreOk);
        mqstandin::QueueDefinition q;
        EXPECT_EQ(store->FindQueue("QLHost05PROGRESS", q), mqstandin::kStoreOk);
    }
    const std::string deployed = f.home.File("hvt/config/zez2a.ini");
    EXPECT_EQ(platform::GetProfileString(deployed, "MFT101", "progressQName", ""), "QLHost05PROGRESS");
    EXPECT_EQ(platform::GetProfileString(deployed, "TRN101", "progressQName", ""), "MINE") << "kept";
    EXPECT_EQ(platform::GetProfileString(deployed, "ENT201", "progressQName", ""), "")
        << "not a send profile";
    EXPECT_EQ(platform::GetProfileSectionNames(deployed).size(), 3u) << "no section added";
    EXPECT_EQ(f.home.Read("hvt/config/zez2a.ini.20240131-093005"), ini);
}
