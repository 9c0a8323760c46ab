/*
 * Runs real shell scripts through MqScriptRunner in a temporary host directory. A batch file name
 * is first mapped to its .sh counterpart, then the script is either started and left alone or
 * waited for up to a limit. The scripts leave files behind, and the tests read these to see where
 * and whether a script ran. Scripts that cannot start or overrun have to reach the operator
 * through the prompt as well as the result code.
 */
#include "mqcontrol/MqScript.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/RecordingPrompt.h"
#include "support/TempHome.h"

using namespace mqcontrol;
using namespace std::chrono_literals;

namespace {

// Waits up to five seconds for a file that a started script writes.
bool AppearsSoon(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (platform::FileExists(path)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

struct MqScriptTest : ::testing::Test {
    testing_support::TempHome home;
    testing_support::RecordingPrompt prompt;
    // Initialised from home, so it must stay below it. The trailing separator is needed because
    // the script's file name is appended directly, as the expected messages show.
    std::string hostDir = home.Dir() + "mqhost" + platform::kPathSep;
    void SetUp() override { platform::CreateDirectory(home.File("mqhost")); }
    void Script(const std::string& name, const std::string& body) { home.Write("mqhost/" + name, body); }
};

// The extension matches in either case while the stem keeps its own, so SD.BAT becomes SD.sh. A
// bare .bat has no stem and stays as it is.
TEST(MqScriptName, BatchFilesRunAsTheirShellCounterparts) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {{"st.bat", "st.sh"}, {"SD.BAT", "SD.sh"}, {"create.sh", "create.sh"}, {".bat", ".bat"}};
    for (const auto& c : cases) EXPECT_EQ(ScriptFileFor(c.name), c.file) << c.name;
}

TEST_F(MqScriptTest, WaitedScriptRunsInTheHostDirectory) {
    // The relative path puts the file in mqhost only if that is the script's working directory.
    Script("sd.sh", "echo stopped > ran-here\nexit 3\n");
    MqScriptRunner runner(hostDir, prompt);
    EXPECT_EQ(runner.RunMqScriptAndWait("sd.bat"), 0) << "its exit status is not looked at";
    EXPECT_EQ(home.Read("mqhost/ran-here"), "stopped\n");
    EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(MqScriptTest, StartedScriptIsNotWaitedFor) {
    // the script blocks until the test writes into its pipe; a runner that waited would never return
    ASSERT_EQ(::mkfifo(home.File("mqhost/gate").c_str(), 0600), 0);
    // Opening a pipe for reading blocks until a writer opens it, so done cannot exist before the
    // test writes to the gate. That makes the check for its absence free of timing.
    Script("st.sh", "read line < gate\necho \"$line\" > done\n");
    MqScriptRunner runner(hostDir, prompt);
    EXPECT_EQ(runner.RunMqScript("st.bat"), 0);
    EXPECT_FALSE(home.Exists("mqhost/done"));
    platform::WriteWholeFile(home.File("mqhost/gate"), "go\n");
    EXPECT_TRUE(AppearsSoon(home.File("mqhost/done")));
}

TEST_F(MqScriptTest, MissingScriptIsReportedByBothRunners) {
    MqScriptRunner runner(hostDir, prompt);
    EXPECT_EQ(runner.RunMqScript("st.bat"), kScriptNotStarted);
    EXPECT_EQ(runner.RunMqScriptAndWait("sd.bat"), kScriptNotStarted);
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown[0].text, "运行 " + hostDir + "st.sh 错误 ！");
    EXPECT_EQ(prompt.shown[1].text, "运行 " + hostDir + "sd.sh 错误 ！");
    for (const auto& s : prompt.shown) {
        EXPECT_EQ(s.caption, "StartMQ");
        EXPECT_EQ(s.icon, platform::PromptIcon::Error);
    }
}

TEST_F(MqScriptTest, OverrunningScriptIsEndedAndReported) {
    // exec replaces the shell but keeps its process id, so the id in the file belongs to the sleep
    // itself and ending that one process is enough. The sleep lasts far longer than the 300 ms
    // limit.
    Script("sd.sh", "echo $$ > pid\nexec sleep 30\n");
    MqScriptRunner runner(hostDir, prompt, 300ms);
    EXPECT_EQ(runner.RunMqScriptAndWait("sd.bat"), kScriptOverran);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "运行 " + hostDir + "sd.sh 错误 ！");
    const pid_t pid = std::stoi(home.Read("mqhost/pid"));
    // Signal 0 only asks whether the process exists. ESRCH also means it has been reaped, since a
    // zombie would still be found.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH) << "the script no longer runs";
}

}  // namespace
