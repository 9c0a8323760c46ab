/*
 * Follows the network alarm from its texts to a started process. ParseAlarmCommand splits the
 * configured text into arguments, AlarmProcess chooses the command and its environment, and
 * NetworkAlarm passes the result to a launcher. The message is kept in GBK and handed over as
 * UTF-8.
 */
#include "mqcontrol/NetworkAlarm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Gbk.h"
#include "support/PosixOnly.h"
#include "support/TempHome.h"

using namespace mqcontrol;

TEST(NetworkAlarm, KeepsTheBroadcastTextAndSendsItsMessage) {
    // written as UTF-8 here, so the check does not go through the compiler's own conversion
    const char8_t* utf8 =
        u8"net send /users 发现服务器与Harvo数据中心之间出现网络连接错误，"
        u8"请联系网络管理员检查服务器拨号网络连接是否正常!";
    EXPECT_EQ(kNetSendCommand, platform::Utf8ToGbk(reinterpret_cast<const char*>(utf8)));
    // Ties the two constants together: the message has to be exactly what follows the command's
    // fixed beginning, so changing one alone fails here.
    EXPECT_EQ(std::string("net send /users ") + std::string(kAlarmMessage), kNetSendCommand);
}

// Runs of blanks and tabs count as one separator, and blank text gives no arguments. Quotes, $(
// and ; are ordinary characters, so a quoted part with a blank in it still becomes two arguments.
TEST(NetworkAlarm, ConfiguredTextSplitsAtBlanksOnly) {
    struct Case {
        const char* text;
        std::vector<std::string> argv;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"/usr/local/bin/page-operator", {"/usr/local/bin/page-operator"}},
        {"  logger\t-t  station ", {"logger", "-t", "station"}},
        {"notify '$(rm x)' ;", {"notify", "'$(rm", "x)'", ";"}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseAlarmCommand(c.text).argv, c.argv) << c.text;
}

// A configured command wins even when an operator is logged in. The login state is passed in, so
// the outcome does not depend on who is using the test machine.
TEST(NetworkAlarm, MessageIsOneUtf8ArgumentOfTheChosenCommand) {
    POSIX_ONLY("wall/logger and a UTF-8 argument");
    const std::string message = platform::GbkToUtf8(kAlarmMessage);
    struct Case {
        const char* name;
        AlarmCommand command;
        bool loggedIn;
        std::vector<std::string> argv;
        bool utf8Locale;
    } cases[] = {
        {"configured", {{"page", "-u", "ops"}, {}}, true, {"page", "-u", "ops", message}, false},
        {"operator logged in", {}, true, {"wall", message}, true},
        {"nobody logged in", {}, false, {"logger", "-t", "station", "-p", "user.alert", message}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ProcessSpec spec = AlarmProcess(c.command, kAlarmMessage, c.loggedIn);
        EXPECT_EQ(spec.argv, c.argv);
        bool utf8 = false;
        // Only the built-in commands are given the UTF-8 locale; a configured command is not.
        for (const auto& [k, v] : spec.environment) utf8 = utf8 || (k == "LC_ALL" && v == "C.UTF-8");
        EXPECT_EQ(utf8, c.utf8Locale);
        EXPECT_TRUE(spec.workingDirectory.empty());
    }
}

TEST(NetworkAlarm, ConfiguredCommandReallyReceivesTheMessage) {
    POSIX_ONLY("the test bed writes sh scripts");
    testing_support::TempHome home;
    // Writes the argument count and the first argument into a file beside the script, so "1:"
    // followed by the text shows that the message came as one argument.
    home.Write("alarm.sh", "printf '%s:%s' \"$#\" \"$1\" > \"$(dirname \"$0\")/got\"\n");
    DetachedLauncher launcher;
    // The text is split at blanks, so this works only while the temporary path contains none.
    NetworkAlarm alarm(ParseAlarmCommand("sh " + home.File("alarm.sh")), launcher);
    EXPECT_EQ(alarm.Raise(), 0);
    // The launcher does not wait for the script, so the result is polled for, up to 500 times 10
    // ms.
    for (int i = 0; i < 500 && home.Read("got").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(home.Read("got"), "1:" + platform::GbkToUtf8(kAlarmMessage));
}

TEST(NetworkAlarm, MissingCommandIsAStartError) {
    DetachedLauncher launcher;
    NetworkAlarm alarm(ParseAlarmCommand("/nonexistent/alarm-command"), launcher);
    // A command that cannot be started is reported by Raise itself, although the launch is
    // detached.
    EXPECT_NE(alarm.Raise(), 0);
}
