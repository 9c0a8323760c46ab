// stationctl mqsetup, run as an operator would on a home holding the demo's MQ description.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Gbk.h"
#include "platform/Registry.h"
#include "support/PosixOnly.h"
#include "support/RunStationctl.h"

using testing_support::RunStationctl;

namespace {

// Copied from the demo's config directory into a test home. The list includes setenv.sh.tpl, which
// the test of the installed templates leaves out on purpose.
const char* const kMqFiles[] = {"exp_config.ini", "create.cfg.tpl",  "setenv.bat.tpl", "setenv.sh.tpl",
                                "zez2a.ini.tpl",  "HarvoSetEnv.exe", "VOZUririv.ini"};

// Pass env along with home to RunStationctl: it points the module directory and the registry file
// into the temporary home, so what a test stores there is read back from h.home and goes away with
// it.
struct MqHome {
    testing_support::TempHome home;
    std::vector<std::pair<std::string, std::string>> env;
    MqHome() {
        for (const char* f : kMqFiles) {
            std::string data;
            platform::ReadWholeFile(std::string(STATION_SOURCE_DIR "/demo/config/") + f, data);
            home.Write(std::string("config/") + f, data);
        }
        // An empty file is enough to have log/ in place before the command runs.
        home.Write("log/.keep", "");
        env = {{"STATION_MODULE_DIR", home.Dir()}, {"STATION_REGISTRY", home.File("registry.ini")}};
    }
};

const std::string kKey = "SOFTWARE\\Harvo\\MQ\\CONFIG";

}  // namespace

// Host 12 is stored in two forms: padded to 18 digits as hostid, but unpadded inside the queue
// manager name QMHost12. The value_or defaults differ from the expected values (9 against 1, 0
// against 2), so a missing entry fails the test instead of passing as a match. The absent
// create.cfg shows that write stops before generating scripts.
TEST(MqsetupCommand, WriteStoresTheSettingsOnly) {
    MqHome h;
    auto run = RunStationctl(h.home, {"mqsetup", "write", "--host", "12", "--net", "1", "--run", "0"}, h.env);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    platform::Registry reg(h.home.File("registry.ini"));
    EXPECT_EQ(reg.GetString(kKey, "hostid").value_or(""), "000000000000000012");
    EXPECT_EQ(reg.GetString(kKey, "qmname").value_or(""), "QMHost12");
    EXPECT_EQ(reg.GetDword(kKey, "nettype").value_or(9), 1u);
    EXPECT_EQ(reg.GetDword(kKey, "chlcount").value_or(0), 2u);
    EXPECT_FALSE(h.home.Exists("mqhost/create.cfg"));
}

// With --no-start the scripts are generated but no queue manager is needed, so this test sets up
// no MQ commands on the PATH.
TEST(MqsetupCommand, CreateWithoutStartWritesScriptsAndDeploysTheTransportFile) {
    POSIX_ONLY("the test bed writes sh scripts");
    MqHome h;
    auto run = RunStationctl(
        h.home, {"mqsetup", "create", "--host", "12", "--net", "1", "--run", "0", "--no-start", "--yes"},
        h.env);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* f : {"create.cfg", "create.bat", "create.sh", "st.sh", "sd.sh", "zez2a.reg"})
        EXPECT_TRUE(h.home.Exists(std::string("mqhost/") + f)) << f;
    EXPECT_TRUE(h.home.Exists("hvt/config/zez2a.ini"));
    // Existence alone would not do for a shell script that is to be started directly, so the
    // owner's execute bit is checked as well.
    auto perms = std::filesystem::status(h.home.File("mqhost/st.sh")).permissions();
    EXPECT_NE(perms & std::filesystem::perms::owner_exec, std::filesystem::perms::none);
}

// Only what the installation supplies (the four templates, no shell template), run against the MQ
// stand-in: the queue manager is made and setenv.sh runs. A second create finds it there, and that is
// reported as a failure with MQ's answers, not as "创建完毕。".
TEST(MqsetupCommand, CreateWithTheInstalledTemplatesAndARerunThatFails) {
    POSIX_ONLY("setenv.sh and a PATH joined with ':'");
    testing_support::TempHome home;
    for (const char* f : {"exp_config.ini", "create.cfg.tpl", "setenv.bat.tpl", "zez2a.ini.tpl",
                          "HarvoSetEnv.exe", "VOZUririv.ini"}) {
        std::string data;
        platform::ReadWholeFile(std::string(STATION_SOURCE_DIR "/demo/config/") + f, data);
        home.Write(std::string("config/") + f, data);
    }
    home.Write("log/.keep", "");
    std::vector<std::pair<std::string, std::string>> env = {
        {"STATION_MODULE_DIR", home.Dir()},
        {"STATION_REGISTRY", home.File("registry.ini")},
        {"MQSTANDIN_DATA", home.File("mqdata")},
        {"PATH", std::string(STATION_BIN_DIR) + "/mqbin:/usr/bin:/bin"}};
    // Kept in one vector so that both runs get exactly the same arguments and differ only in what
    // the first has left behind.
    const std::vector<std::string> create = {"mqsetup",
                                             "create",
                                             "--host",
                                             "12",
                                             "--net",
                                             "1",
                                             "--run",
                                             "0",
                                             "--ip",
                                             "0",
                                             "--yes",
                                             "--script-log",
                                             home.File("scripts.log")};
    auto first = RunStationctl(home, create, env);
    ASSERT_EQ(first.exitCode, 0) << first.output << home.Read("scripts.log");
    EXPECT_NE(first.output.find(testing_support::U8(u8"创建完毕。")), std::string::npos) << first.output;
    EXPECT_TRUE(home.Exists("mqdata/QMHost12.qm"));
    // No setenv.sh.tpl was copied into this home, so the script must come about without a shell
    // template. It carries the host id in its padded 18-digit form, while the channel name below
    // uses the plain 12.
    EXPECT_NE(home.Read("mqhost/setenv.sh").find("./HarvoSetEnv.exe HVT_HOSTID 000000000000000012"),
              std::string::npos)
        << home.Read("mqhost/setenv.sh");
    EXPECT_NE(home.Read("mqhost/harvoenv.ini").find("HVT_CHANNEL=CHHarvo02Host12"), std::string::npos)
        << home.Read("mqhost/harvoenv.ini");

    // Nothing is cleaned up in between, so the queue manager of the first run is still there. The
    // output must carry MQ's own answer and mention remove.sh, and must not contain the success
    // text.
    auto again = RunStationctl(home, create, env);
    EXPECT_EQ(again.exitCode, 1) << again.output;
    EXPECT_NE(again.output.find("AMQ8110E"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("remove.sh"), std::string::npos) << again.output;
    EXPECT_EQ(again.output.find(testing_support::U8(u8"创建完毕。")), std::string::npos) << again.output;
    std::vector<platform::FileInfo> logs;
    // Two creates have run, yet just one log file is expected here, and it must hold the answer of
    // the one that failed.
    platform::FindFiles(home.File("log/cfg/"), "*.log", logs);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(home.Read("log/cfg/" + logs[0].name).find("AMQ8110E"), std::string::npos);
}

// demo init makes its queue manager with the MQ commands beside the program; a stationctl without them
// must not say "创建完毕。" and go on to make a home whose every pass fails.
TEST(MqsetupCommand, DemoInitFailsWhenTheQueueManagerCannotBeMade) {
    // Only the program itself is copied into bin/, so no MQ commands lie beside it. The templates
    // are named with --from; otherwise the run could already end at the missing templates and
    // never reach the making of the queue manager.
    POSIX_ONLY("the test bed copies the program without its .exe and a POSIX helper layout");
    testing_support::TempHome home;
    home.Write("bin/.keep", "");
    ASSERT_EQ(platform::CopyFile(testing_support::kStationctl, home.File("bin/stationctl"), false), 0);
    ASSERT_EQ(platform::MakeExecutable(home.File("bin/stationctl")), 0);
    platform::ProcessSpec spec;
    spec.argv = {home.File("bin/stationctl"), "demo",   "init",
                 home.File("demo"),           "--from", STATION_SOURCE_DIR "/demo"};
    spec.environment = {{"PATH", "/usr/bin:/bin"}};
    spec.outputFile = home.File("init.txt");
    int exitCode = -1;
    // The return value only tells whether the program could be run to its end within 60 seconds.
    // Its own status arrives in exitCode, which starts at -1 so that an unset value cannot look
    // like a real result.
    ASSERT_EQ(platform::RunAndWait(spec, 60000, exitCode), 0);
    std::string output = home.Read("init.txt");
    EXPECT_EQ(exitCode, 1) << output;
    EXPECT_NE(output.find("crtmqm: not found"), std::string::npos) << output;
    EXPECT_EQ(output.find(testing_support::U8(u8"创建完毕。")), std::string::npos) << output;
    EXPECT_NE(output.find("did not make the queue manager"), std::string::npos) << output;
}

// A host id with a letter in it and an unknown option both give status 2. The registry file must
// not exist afterwards, which shows that the arguments are checked before anything is stored.
TEST(MqsetupCommand, RefusesBadInputAsAUsageError) {
    MqHome h;
    EXPECT_EQ(RunStationctl(h.home, {"mqsetup", "write", "--host", "12a", "--net", "1", "--run", "0"}, h.env)
                  .exitCode,
              2);
    EXPECT_EQ(RunStationctl(h.home, {"mqsetup", "--bogus"}, h.env).exitCode, 2);
    EXPECT_FALSE(h.home.Exists("registry.ini"));
}

TEST(StationctlHelp, EveryCommandExplainsItselfInUtf8) {
    testing_support::TempHome home;
    auto list = RunStationctl(home, {"--help"});
    ASSERT_EQ(list.exitCode, 0);
    std::vector<std::string> names;
    // Takes a line indented by two spaces as a command entry. The match covers the line feed and
    // both spaces, so the name starts at pos + 3 and runs to the next space: "\n  send ..." gives
    // "send". A deeper indented line would yield an empty name, so the list must keep to this
    // layout.
    for (std::size_t pos = list.output.find("\n  "); pos != std::string::npos;
         pos = list.output.find("\n  ", pos + 1)) {
        std::size_t start = pos + 3, end = list.output.find(' ', start);
        names.push_back(list.output.substr(start, end - start));
    }
    // Without a lower bound, a changed list layout would leave names empty and the loop below
    // would pass without checking a single command.
    ASSERT_GE(names.size(), 5u) << list.output;
    for (const auto& name : names) {
        auto run = RunStationctl(home, {name, "--help"});
        EXPECT_EQ(run.exitCode, 0) << name;
        EXPECT_NE(run.output.find("usage"), std::string::npos) << name;
        // a GBK byte that slipped out unconverted is not valid UTF-8 and does not survive the round trip
        std::string back = platform::GbkToUtf8(platform::Utf8ToGbk(run.output));
        EXPECT_EQ(back, run.output) << name << " --help is not clean UTF-8";
    }
}
