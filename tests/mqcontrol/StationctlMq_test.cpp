// The scripts the configuration tool generates, run by `stationctl mq` against a stand-in queue
// manager: start, one cycle, the stop question and the stop.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SharedLibrary.h"
#include "support/TempHome.h"

namespace {

const std::string kBin = STATION_BIN_DIR;

// In C++20 a u8 literal consists of char8_t and does not convert to std::string. Reading its bytes
// through const char* is allowed, and the text must end in a null character.
std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// Runs the real programs as child processes in a temporary home. The settings travel in
// `environment`, which is handed to each child, so the test process's own environment is never
// changed.
class StationctlMqTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::CreateDirectories(home.File("module"));
        // A copy, so the tests can rewrite the configuration without touching the source tree.
        // Without the recursive option only the files directly in the directory are copied.
        std::filesystem::copy(std::string(STATION_SOURCE_DIR) + "/demo/config", home.File("module/config"));
        // MQHostDir is relative, and the programs run in the station directory, so the scripts are
        // expected under station/mqhost.
        home.Write("module/config/VOZUririv.ini", "[Dir]\r\nMQHostDir=mqhost/\r\nIniDestDir=hvt/config/\r\n");
        platform::CreateDirectories(home.File("station/log"));
        const char* path = std::getenv("PATH");
        environment = {
            {"STATION_MODULE_DIR", home.File("module/")},
            {"STATION_REGISTRY", home.File("registry.ini")},
            {"STATION_MQ_LIBRARY", kBin + "/" + platform::SharedLibraryFileName("mqstandin")},
            {"MQSTANDIN_DATA", home.File("mq")},
            {"PATH", kBin + "/mqbin:" + (path ? path : "/usr/bin:/bin")},
            {"STATION_ALARM_COMMAND", "true"},
        };
    }
    // Runs a program in the station's home; its exit status, its output in `output`.
    int Run(std::vector<std::string> argv, std::string* output = nullptr) {
        platform::ProcessSpec spec;
        spec.argv = std::move(argv);
        spec.workingDirectory = home.File("station");
        spec.environment = environment;
        spec.outputFile = home.File("output.txt");
        // Removed first, so that what is read afterwards can only come from this run.
        platform::RemoveFile(spec.outputFile);
        // Stays at -1 when the program could not be run, so the caller's comparison with a real
        // exit status fails as well.
        int code = -1;
        EXPECT_EQ(platform::RunAndWait(spec, 120000, code), 0);
        if (output) *output = home.Read("output.txt");
        return code;
    }
    int Mq(std::vector<std::string> args, std::string* output = nullptr) {
        args.insert(args.begin(), {kBin + "/stationctl", "mq"});
        return Run(args, output);
    }

    testing_support::TempHome home;
    std::vector<std::pair<std::string, std::string>> environment;
};

TEST_F(StationctlMqTest, GeneratedScriptsStartAndStopTheQueueManager) {
    std::string out;
    ASSERT_EQ(Run({kBin + "/stationctl", "mqsetup", "create", "--host", "5", "--net", "1", "--run", "0",
                   "--ip", "0", "--no-start", "--yes"},
                  &out),
              0)
        << out;
    ASSERT_TRUE(home.Exists("station/mqhost/st.sh"));
    ASSERT_TRUE(home.Exists("station/mqhost/sd.sh"));
    // The name is read back from the registry file that the tool has just written, so the test
    // does not have to know how the tool forms it.
    const std::string qmgr = platform::Registry(home.File("registry.ini"))
                                 .GetString("SOFTWARE\\Harvo\\MQ\\CONFIG", "qmname")
                                 .value_or("");
    ASSERT_FALSE(qmgr.empty());
    // the queue manager exists and is stopped, as after the tool's create.sh and a later stop
    ASSERT_EQ(Run({"sh", home.File("station/mqhost/create.sh")}, &out), 0) << out;
    ASSERT_EQ(Run({kBin + "/mqbin/endmqm", qmgr}, &out), 0) << out;
    // The exit status of `status` is what the rest of the test relies on: 1 while the queue
    // manager is not started, 0 while it runs.
    EXPECT_EQ(Mq({"status"}, &out), 1);
    EXPECT_NE(out.find(Utf8(u8"队列管理器未启动。")), std::string::npos) << out;

    EXPECT_EQ(Mq({"start"}, &out), 0) << out;
    EXPECT_NE(out.find(Utf8(u8"通道CHHost05Harvo02通 最后收发于")), std::string::npos) << out;
    EXPECT_EQ(Mq({"status"}, &out), 0) << out;

    // Without --yes the question is printed and the stop refused with 2. The status after it
    // proves that nothing was ended.
    EXPECT_EQ(Mq({"stop"}, &out), 2) << "not confirmed";
    EXPECT_NE(out.find(Utf8(u8"是否要停止MQ队列")), std::string::npos) << out;
    EXPECT_EQ(Mq({"status"}, &out), 0) << "still running: " << out;

    EXPECT_EQ(Mq({"stop", "--yes"}, &out), 0) << out;
    EXPECT_NE(out.find(Utf8(u8"队列管理器未启动。")), std::string::npos) << out;
    EXPECT_EQ(Mq({"status"}, &out), 1) << out;
}

TEST_F(StationctlMqTest, MonitorPrintsEveryCycleUntilTerminated) {
    std::string out;
    // "write" sets up the configuration without making a queue manager, which is the state this
    // test needs.
    ASSERT_EQ(Run({kBin + "/stationctl", "mqsetup", "write", "--host", "5", "--net", "1", "--run", "0",
                   "--ip", "0"},
                  &out),
              0)
        << out;
    platform::ProcessSpec spec;
    spec.argv = {kBin + "/stationctl", "mq", "monitor", "--interval", "1"};
    spec.workingDirectory = home.File("station");
    spec.environment = environment;
    spec.outputFile = home.File("monitor.txt");
    // Started without waiting, because the monitor runs until it is told to end.
    platform::Process monitor;
    ASSERT_EQ(monitor.Start(spec), 0);
    // no queue manager was ever made: every cycle shows it as not started
    const std::string notStarted = Utf8(u8"队列管理器未启动。");
    // Counts how often the message stands in the output so far, reading the file again at each
    // call while the monitor is still writing it.
    auto shown = [&] {
        const std::string text = home.Read("monitor.txt");
        std::size_t n = 0;
        for (auto at = text.find(notStarted); at != std::string::npos; at = text.find(notStarted, at + 1))
            ++n;
        return n;
    };
    // Two messages are needed to show that the cycle repeats. With an interval of one second the
    // second should come soon; the loop allows 1000 looks 10 ms apart, about ten seconds.
    for (int i = 0; i < 1000 && shown() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(shown(), 2u);
    ASSERT_EQ(::kill(monitor.Pid(), SIGTERM), 0);
    int code = -1;
    ASSERT_EQ(monitor.Wait(30000, code), 0);
    // An exit code of 0 together with the closing line shows an orderly end; a process killed
    // outright by the signal would print no such line.
    EXPECT_EQ(code, 0);
    EXPECT_NE(home.Read("monitor.txt").find("stopping the channel monitor"), std::string::npos);
}

TEST_F(StationctlMqTest, StartWithoutConfigurationSaysWhatIsMissing) {
    std::string out;
    EXPECT_EQ(Mq({"start"}, &out), 2);
    EXPECT_NE(out.find(Utf8(u8"注册表中没有定义信息")), std::string::npos) << out;
    // The start fails on the missing configuration before any queue manager data is made.
    EXPECT_FALSE(home.Exists("mq"));
    home.Write("module/config/VOZUririv.ini", "[Dir]\r\n");
    // With --yes the refusal cannot come from a missing confirmation, so the 2 stands for the
    // directory setting that was just taken out.
    EXPECT_EQ(Mq({"stop", "--yes"}, &out), 2);
    EXPECT_NE(out.find("MQHostDir is not set"), std::string::npos) << out;
}

}  // namespace
