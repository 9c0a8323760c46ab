/*
 * Runs the script writers of MqSetup against a temporary home and compares the files they leave in
 * mq/ character by character. Each test loads a host description through the fixture, which must
 * happen before any writer is called, and then reads the results back. The batch files, their .cfg
 * companions and the sh counterparts come from the same calls, so one model is checked in several
 * forms. The IP type and the listen port decide whether listener commands appear. The last test
 * blocks the outputs to see which code and which message each writer gives.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "SetupFixture.h"
#include "support/PosixOnly.h"
#include "zezodeve/MqSetup.h"

using namespace zezodeve;
using zezodeve_test::CrLf;
using zezodeve_test::kExampleConfig;
using zezodeve_test::MqscLines;
using zezodeve_test::SetupFixture;

namespace {

// Uses EXPECT, not ASSERT, so that one failing writer does not keep the others from running and
// being compared.
void WriteAllScripts(MqSetup& setup) {
    EXPECT_EQ(setup.WriteCreateScript(), 0);
    EXPECT_EQ(setup.WriteRemoveScript(), 0);
    EXPECT_EQ(setup.WriteStopScript(), 0);
    EXPECT_EQ(setup.WriteResetScript(), 0);
    EXPECT_EQ(setup.WriteStartScript(), 0);
}

// The scripts name their .cfg files without a path, as in "<create.cfg", so each sh script first
// changes to its own directory and gives up with 1 if it can't.
constexpr std::string_view kShellHead = "#!/bin/sh\ncd \"$(dirname \"$0\")\" || exit 1\n";

}  // namespace

TEST(ScriptWriters, ReproduceTheWorkedExample) {
    SetupFixture f;
    MqSetup setup(f.context);
    // Host number "5" becomes Host05, and the single peer Peer01 yields two channels, one in each
    // direction: CHHost05Peer01 and CHPeer01Host05.
    f.Load(setup, std::string(kExampleConfig) + "[ListenPort]\r\nport=1414\r\n", "5", 0, NET_HARVO,
           IP_DYNAMIC);
    // All five writers run before anything is read, which also shows that none of them overwrites
    // a file of another.
    WriteAllScripts(setup);
    struct File {
        std::string_view name;
        std::string content;
    } files[] = {
        {"create.bat", CrLf({"crtmqm -lf 2048 -lp 5 -ls 20 QMHost05", "", "strmqm QMHost05", "",
                             "runmqsc QMHost05<create.cfg"})},
        {"remove.bat", "dltmqm QMHost05"},
        {"sd.bat", CrLf({"runmqsc QMHost05<sd.cfg", "endmqm -w QMHost05", ""})},
        {"sd.cfg", MqscLines({"stop chl('CHHost05Peer01')", "stop chl('CHPeer01Host05')", "end"})},
        {"reset.bat", CrLf({"runmqsc QMHost05<reset.cfg"})},
        {"reset.cfg",
         MqscLines({"stop chl('CHHost05Peer01')", "stop chl('CHPeer01Host05')", "reset chl('CHHost05Peer01')",
                    "reset chl('CHPeer01Host05')", "sta chl('CHHost05Peer01')", "sta chl('CHPeer01Host05')",
                    "*******", "end"})},
        // dynamic IP: no listener, whatever ListenPort says
        {"st.bat",
         CrLf({"set MQTCPSDRPORT=1450,1499", "", "strmqm QMHost05", "", "runmqsc QMHost05<st.cfg"})},
        {"st.cfg", MqscLines({"sta chl('CHHost05Peer01')", "sta chl('CHPeer01Host05')", "end"})},
    };
    // Line ends count here: remove.bat is expected without a final CR LF, while sd.bat ends in a
    // blank line even though no listener command follows it.
    for (const auto& file : files) EXPECT_EQ(f.Out(file.name), file.content) << file.name;
    // A successful run must not bother the operator with a message.
    EXPECT_TRUE(f.prompt.shown.empty());
}

TEST(ScriptWriters, FixedIpWithAPortRunsAListener) {
    POSIX_ONLY("the test bed writes sh scripts");
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, std::string(kExampleConfig) + "[ListenPort]\r\nport=1414\r\n", "5", 0, NET_HARVO, IP_FIXED);
    WriteAllScripts(setup);
    // With a listener, endmqlsr comes after endmqm and follows the blank line that sd.bat has in
    // either case. It has no line end after it in the batch file.
    EXPECT_EQ(f.Out("sd.bat"),
              CrLf({"runmqsc QMHost05<sd.cfg", "endmqm -w QMHost05", "", "endmqlsr -m QMHost05"}));
    EXPECT_EQ(f.Out("st.bat"), CrLf({"set MQTCPSDRPORT=1450,1499", "", "strmqm QMHost05", "",
                                     "runmqsc QMHost05<st.cfg", "", "runmqlsr -m QMHost05 -t tcp -p1414"}));
    // Exit code 5 of strmqm means that the queue manager already runs, so the start script carries
    // on; any other failure ends it with that code. The listener stays in the foreground, so the
    // sh script starts it with "&" to be able to finish.
    EXPECT_EQ(
        f.Out("st.sh"),
        std::string(kShellHead) +
            "export MQTCPSDRPORT=1450,1499\n\nstrmqm QMHost05 || { rc=$?; [ $rc -eq 5 ] || exit $rc; }\n\n"
            "runmqsc QMHost05<st.cfg\n\nrunmqlsr -m QMHost05 -t tcp -p1414 &\n");
    EXPECT_EQ(f.Out("sd.sh"), std::string(kShellHead) +
                                  "runmqsc QMHost05<sd.cfg\nendmqm -w QMHost05\n\nendmqlsr -m QMHost05\n");

    // fixed IP without a port: no listener either
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_FIXED);
    // Writes over the files of the first half, so a leftover listener line would be found below.
    WriteAllScripts(setup);
    EXPECT_EQ(f.Out("st.bat").find("runmqlsr"), std::string::npos);
    EXPECT_EQ(f.Out("sd.bat").find("endmqlsr"), std::string::npos);
}

TEST(ScriptWriters, ShellCounterpartsCarryTheSameCommandsAndAreExecutable) {
    POSIX_ONLY("the sh counterparts and their mode 0755");
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    WriteAllScripts(setup);
    struct File {
        std::string_view name, commands;
    } files[] = {
        {"create.sh",
         "crtmqm -lf 2048 -lp 5 -ls 20 QMHost05 || exit\n\nstrmqm QMHost05 || exit\n\n"
         "runmqsc QMHost05<create.cfg || exit\n"},
        {"remove.sh", "dltmqm QMHost05\n"},
        {"sd.sh", "runmqsc QMHost05<sd.cfg\nendmqm -w QMHost05\n\n"},
        {"reset.sh", "runmqsc QMHost05<reset.cfg\n"},
        {"st.sh",
         "export MQTCPSDRPORT=1450,1499\n\nstrmqm QMHost05 || { rc=$?; [ $rc -eq 5 ] || exit $rc; }\n\n"
         "runmqsc QMHost05<st.cfg\n"},
    };
    // create.sh stops at the first command that fails and passes on its exit code through "||
    // exit"; the remove, stop and reset scripts have no such stop between their commands.
    for (const auto& file : files) {
        EXPECT_EQ(f.Out(file.name), std::string(kShellHead) + std::string(file.commands)) << file.name;
        struct stat st {};
        // ASSERT, because without a successful stat the mode below would be meaningless.
        ASSERT_EQ(::stat(f.home.File("mq/" + std::string(file.name)).c_str(), &st), 0);
        // The mask drops the file type bits, leaving the permission bits to compare.
        EXPECT_EQ(st.st_mode & 0777, 0755u) << file.name;
    }
}

TEST(ScriptWriters, NoChannelsLeaveOnlyTheEndLines) {
    SetupFixture f;
    MqSetup setup(f.context);
    // A description with a queue but no [rqmgr] section has no peers, hence no channels. It also
    // uses plain LF line ends, unlike the worked example.
    f.Load(setup, "[QL]\ncount=1\nname1=IN\n", "5", 0, NET_HARVO, IP_DYNAMIC);
    WriteAllScripts(setup);
    EXPECT_EQ(f.Out("sd.cfg"), MqscLines({"end"}));
    EXPECT_EQ(f.Out("st.cfg"), MqscLines({"end"}));
    // The line of asterisks is written even when there is no channel command before it.
    EXPECT_EQ(f.Out("reset.cfg"), MqscLines({"*******", "end"}));
}

TEST(ScriptWriters, ReportEachFailureAndWriteNoCfgWithoutItsScript) {
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    // a directory in the way of each .cfg: the scripts are written, their .cfg files are not
    for (auto cfg : {"sd.cfg", "reset.cfg", "st.cfg"})
        platform::CreateDirectories(f.home.File("mq/" + std::string(cfg)));
    // This code means that the batch file was written but its .cfg was not, which is why the
    // scripts are expected to exist below.
    EXPECT_EQ(setup.WriteStopScript(), kCompanionFailed);
    EXPECT_EQ(setup.WriteResetScript(), kCompanionFailed);
    EXPECT_EQ(setup.WriteStartScript(), kCompanionFailed);
    EXPECT_TRUE(f.home.Exists("mq/sd.bat") && f.home.Exists("mq/reset.bat") && f.home.Exists("mq/st.bat"));

    // A changed copy, so that the fixture's own directories stay as they were.
    zezodeve::SetupDirs nowhere = f.dirs;
    // The directory does not exist and the writers are expected not to create it, so already the
    // script itself fails to open.
    nowhere.mqHostDir = f.home.File("missing/");
    setup.SetDirectories(nowhere);
    EXPECT_EQ(setup.WriteCreateScript(), kOutputFailed);
    EXPECT_EQ(setup.WriteRemoveScript(), kOutputFailed);
    EXPECT_EQ(setup.WriteStopScript(), kOutputFailed);
    EXPECT_EQ(setup.WriteResetScript(), kOutputFailed);
    EXPECT_EQ(setup.WriteStartScript(), kOutputFailed);
    // Eight messages for eight failed calls, in call order: three about the .cfg files, then five
    // about the scripts. A writer that cannot write its script must not go on to complain about
    // the .cfg too.
    EXPECT_EQ(f.Messages(), (std::vector<std::string>{"创建停止配置文件出错！", "创建复位配置文件出错！",
                                                      "创建启动配置文件出错！", "创建脚本文件出错！",
                                                      "创建删除脚本文件出错！", "创建停止脚本文件出错！",
                                                      "创建复位脚本文件出错！", "创建启动脚本文件出错！"}));
}
