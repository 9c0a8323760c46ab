#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

#include "SetupFixture.h"
#include "platform/Process.h"
#include "support/PosixOnly.h"
#include "zezodeve/MqSetup.h"

using namespace zezodeve;
using zezodeve_test::CrLf;
using zezodeve_test::kExampleConfig;
using zezodeve_test::SetupFixture;

namespace {

// OTHER and SIGNTYPE are no names of the environment file, so the last line must come out as "set
// X=". SIGNTYPE does have a value in the transport ini, which shows that each writer has its own
// set of names.
constexpr std::string_view kEnvTemplate =
    "set QM=<%QMGR>\r\nset ID=<%HOSTID>\r\nset RT=<%RUNTYPE>\r\n"
    "set WEB=<%WEBTYPE>\r\nset CH=<%CHLNAME>\r\nset X=<%OTHER><%SIGNTYPE>\r\n";

// Thirteen run types, so that the last one has the index 12.
std::string ThirteenRunTypes() {
    // The keys count from 1 while the choice counts from 0, so index 12 picks RT13. Two digits
    // also show that the run type is not cut to one character.
    std::string s = "[RUN_TYPE]\ncount=13\n";
    for (int n = 1; n <= 13; ++n) s += "name" + std::to_string(n) + "=RT" + std::to_string(n) + "\n";
    // HARVO_RT13 gives the peer a connection for the chosen run type, and RQMGR_RT13 in
    // [Harvo02_QR] supplies the value that the transport ini test expects for EMSRQMGR.
    return s +
           "[rqmgr]\ncount=1\nname1=Peer01\n[Peer01_QR]\nHARVO_RT13=h(1414)\n[Harvo02_QR]\nRQMGR_RT13="
           "Ems13\n";
}

}  // namespace

TEST(WriteEnvFile, FillsThePlaceholders) {
    POSIX_ONLY("the test bed writes sh scripts");
    struct Case {
        std::string config;
        int runType, net;
        std::string expected, channel;
    } cases[] = {
        {std::string(kExampleConfig), 0, NET_HARVO,
         CrLf({"set QM=Host05", "set ID=000000000000000005", "set RT=0", "set WEB=HARVO",
               "set CH=Peer01Host05", "set X="}),
         "Peer01Host05"},
        {ThirteenRunTypes(), 12, NET_HARVO,
         CrLf({"set QM=Host05", "set ID=000000000000000005", "set RT=12", "set WEB=HARVO",
               "set CH=Peer01Host05", "set X="}),
         "Peer01Host05"},
        // no receiving channel at all: CHLNAME becomes nothing
        {"[RUN_TYPE]\ncount=1\nname1=PROD\n", 0, NET_INET,
         CrLf(
             {"set QM=Host05", "set ID=000000000000000005", "set RT=0", "set WEB=INET", "set CH=", "set X="}),
         ""},
    };
    for (const auto& c : cases) {
        SetupFixture f;
        f.Template("setenv.bat.tpl", kEnvTemplate);
        // a template with its own interpreter line keeps it; one without gets /bin/sh's
        const std::pair<std::string, std::string> interpreters[] = {
            {"#!/bin/sh\r\n", "#!/bin/sh\n"}, {"#!/bin/bash\r\n", "#!/bin/bash\n"}, {"", "#!/bin/sh\n"}};
        for (const auto& [interpreter, line] : interpreters) {
            f.Template("setenv.sh.tpl", interpreter + "export CH=<%CHLNAME>\r\n");
            MqSetup setup(f.context);
            f.Load(setup, c.config, "5", c.runType, c.net, IP_DYNAMIC);
            ASSERT_EQ(setup.WriteEnvFile(), 0);
            EXPECT_EQ(f.Out("setenv.bat"), c.expected);
            EXPECT_EQ(f.Out("setenv.sh"), line + "export CH=" + c.channel + "\n") << interpreter;
        }
    }
}

// The installation supplies setenv.bat.tpl only: the shell script that runs here does the same.
TEST(WriteEnvFile, WithoutAShellTemplateDerivesSetenvShFromTheBatchOne) {
    POSIX_ONLY("setenv.sh, the shell counterpart of setenv.bat");
    SetupFixture f;
    // Each line stands for one kind of translation: a dropped "@echo off", both comment forms,
    // "set" in different case, a quote inside a value, and the helper with and without "@" and
    // indentation. The last three lines are of no known kind and must pass through.
    f.Template("setenv.bat.tpl",
               CrLf({"@echo off", "rem environment of QM<%QMGR>", "set HVT_ID=<%HOSTID>",
                     "Set NOTE=it's <%RUNTYPE>", ":: the helper", "HarvoSetEnv.exe HVT_QMGR QM<%QMGR>",
                     "  @harvosetenv.EXE HVT_CHANNEL CH<%CHLNAME>", "C:\\tools\\x.exe a", "", "echo done"}));
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    ASSERT_EQ(setup.WriteEnvFile(), 0);
    // The value it's 0 is written as 'it'\''s 0': the quoted string is closed, an escaped quote
    // added and the string opened again. The helper gets "./" because a shell does not look in the
    // current directory by itself, and its own spelling is kept.
    EXPECT_EQ(f.Out("setenv.sh"),
              "#!/bin/sh\ncd \"$(dirname \"$0\")\" || exit 1\n"
              "# environment of QMHost05\n"
              "export HVT_ID='000000000000000005'\n"
              "export NOTE='it'\\''s 0'\n"
              "# the helper\n"
              "./HarvoSetEnv.exe HVT_QMGR QMHost05\n"
              "  ./harvosetenv.EXE HVT_CHANNEL CHPeer01Host05\n"
              "C:\\tools\\x.exe a\n"
              "\n"
              "echo done\n");
    // The script must be executable by its owner, apart from having the right text.
    EXPECT_NE(std::filesystem::status(f.home.File("mq/setenv.sh")).permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::none);

    // run as the tool runs it, with the demo's helper beside it
    std::string helper;
    // The demo's helper is read from the source tree; the test cannot go on without it.
    ASSERT_EQ(platform::ReadWholeFile(STATION_SOURCE_DIR "/demo/config/HarvoSetEnv.exe", helper), 0);
    f.Template("HarvoSetEnv.exe", helper);
    f.Template("setenv.bat.tpl", CrLf({"@echo off", "HarvoSetEnv.exe HVT_HOSTID <%HOSTID>"}));
    // The script calls ./HarvoSetEnv.exe after changing to its own directory, so the helper has to
    // lie in mq/ before the script is run.
    ASSERT_EQ(setup.CopyEnvHelper(), 0);
    ASSERT_EQ(setup.WriteEnvFile(), 0);
    platform::ProcessSpec spec;
    spec.argv = {"sh", f.home.File("mq/setenv.sh")};
    // Starts at -1 so that a run which sets no exit code cannot pass for success.
    int exitCode = -1;
    ASSERT_EQ(platform::RunAndWait(spec, 60000, exitCode), 0);
    EXPECT_EQ(exitCode, 0);
    // Shows that the host number travelled from the template through the script and the helper
    // into the file, with all 18 digits intact.
    EXPECT_EQ(f.Out("harvoenv.ini"), "HVT_HOSTID=000000000000000005\n");
}

TEST(WriteEnvFile, ReportsAMissingTemplate) {
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    // The fixture supplies only create.cfg.tpl, so the batch template is missing here.
    EXPECT_EQ(setup.WriteEnvFile(), kTemplateMissing);
    // No empty or partial setenv.bat may be left behind when there was nothing to fill.
    EXPECT_FALSE(f.home.Exists("mq/setenv.bat"));
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"打开设置模板文件出错！"});
}

TEST(WriteTransportIni, CopiesRawAndFillsItsOwnNames) {
    SetupFixture f;
    // mixed line ends and a trailing byte without one pass through unchanged
    f.Template("zez2a.ini.tpl",
               "[MFT101]\r\nSignType=<%SIGNTYPE>\nqmgrName=QM<%QMGR>\r\nqName=QR<%QMGR><%RQMGR>IN\r\n"
               "ems=<%EMSRQMGR>\r\nx=<%HOSTID>;");
    MqSetup setup(f.context);
    // Index 12 selects RT13, whose RQMGR_RT13 entry turns EMSRQMGR into Ems13.
    f.Load(setup, ThirteenRunTypes(), "5", 12, NET_HARVO, IP_DYNAMIC);
    ASSERT_EQ(setup.WriteTransportIni(), 0);
    // HOSTID belongs to the environment file only, so here it becomes nothing and "x=<%HOSTID>;"
    // ends as "x=;".
    EXPECT_EQ(f.Out("zez2a.ini"),
              "[MFT101]\r\nSignType=0\nqmgrName=QMHost05\r\nqName=QRHost05Peer01IN\r\n"
              "ems=Ems13\r\nx=;");

    f.Load(setup, "", "5", 0, NET_INET, IP_FIXED);  // no remote queue manager, the EMS default
    ASSERT_EQ(setup.WriteTransportIni(), 0);
    // Without a peer RQMGR is empty and the queue name closes up to QRHost05IN.
    EXPECT_EQ(f.Out("zez2a.ini"),
              "[MFT101]\r\nSignType=0\nqmgrName=QMHost05\r\nqName=QRHost05IN\r\n"
              "ems=Harvo02\r\nx=;");
}

TEST(WriteRegistryExport, WritesEachSectionWithItsDefaults) {
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    f.home.Write("mq/zez2a.ini",
                 "[MFT101]\r\nSignType=1\r\nSysName=MFT\r\nFileSuffix=MFT\r\nqmgrName=QMHost05\r\n"
                 "qName=QRHost05Peer01IN\r\nprogressQName=QLHost05PROGRESS\r\n[ENT201]\r\nSignType=10\r\n"
                 "qmgrName=QMHost05\r\nqName=QLHost05IN\r\nSysName=\r\n");
    ASSERT_EQ(setup.WriteRegistryExport(), 0);
    EXPECT_EQ(f.Out("zez2a.reg"),
              CrLf({"Windows Registry Editor Version 5.00", "",
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harvo\\MQ\\CONFIG\\ZEZ2A\\MFT101]", "\"SignType\"=\"1\"",
                    "\"SysName\"=\"MFT\"", "\"FileSuffix\"=\"MFT\"", "\"qmgrName\"=\"QMHost05\"",
                    "\"qName\"=\"QRHost05Peer01IN\"", "\"progressQName\"=\"QLHost05PROGRESS\"", "",
                    "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Harvo\\MQ\\CONFIG\\ZEZ2A\\ENT201]", "\"SignType\"=\"1\"",
                    "\"FileSuffix\"=\"DEC\"", "\"qmgrName\"=\"QMHost05\"", "\"qName\"=\"QLHost05IN\"", ""}));

    platform::RemoveFile(f.home.File("mq/zez2a.ini"));
    ASSERT_EQ(setup.WriteRegistryExport(), 0);
    EXPECT_EQ(f.Out("zez2a.reg"), CrLf({"Windows Registry Editor Version 5.00", ""}));
}

TEST(WriteTransportRegistry, StoresTheSameValuesAsTheExport) {
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    f.home.Write("mq/zez2a.ini",
                 "[MFT101]\r\nSysName=MFTXX\r\nqmgrName=QMHost05\r\nqName=Q1\r\nprogressQName=QP\r\n"
                 "[ENT201]\r\nqName=Q2\r\n");
    ASSERT_EQ(setup.WriteTransportRegistry(), 0);
    const std::string mft = std::string(kTransportKey) + "MFT101",
                      ent = std::string(kTransportKey) + "ENT201";
    EXPECT_EQ(f.registry.GetString(mft, "SignType").value_or("?"), "0");
    EXPECT_EQ(f.registry.GetString(mft, "SysName").value_or("?"), "MFTX");
    EXPECT_EQ(f.registry.GetString(mft, "FileSuffix").value_or("?"), "DEC");
    EXPECT_EQ(f.registry.GetString(mft, "qmgrName").value_or("?"), "QMHost05");
    EXPECT_EQ(f.registry.GetString(mft, "qName").value_or("?"), "Q1");
    EXPECT_EQ(f.registry.GetString(mft, "progressQName").value_or("?"), "QP");
    EXPECT_FALSE(f.registry.GetString(ent, "progressQName").has_value());
    EXPECT_FALSE(f.registry.GetString(ent, "SysName").has_value());
    EXPECT_EQ(f.registry.GetString(ent, "qmgrName").value_or("?"), "");
    EXPECT_EQ(f.registry.SubKeys(std::string(kConfigKey) + "\\ZEZ2A"),
              (std::vector<std::string>{"MFT101", "ENT201"}));
}

TEST(WriteTransportRegistry, TellsWhenTheRegistryCannotBeWritten) {
    SetupFixture f;
    platform::Registry blocked(
        f.home.File("mq/zez2a.ini/registry.ini"));  // a file where its directory would be
    // The fixture's context refers to its own registry, so a second context is needed to hand the
    // blocked one to the setup.
    zezodeve::SetupContext context{f.prompt, f.log, f.clock, blocked, ""};
    MqSetup setup(context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    // Does two jobs: it provides a section to store, and as a plain file it stands where the
    // registry file would need a directory.
    f.home.Write("mq/zez2a.ini", "[MFT101]\r\nqName=Q1\r\n");
    EXPECT_EQ(setup.WriteTransportRegistry(), kRegistryFailed);
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"写注册表信息失败。"});
}

TEST(DeployTransportIni, BacksUpTheOldFileWithATimestamp) {
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    // The content is just a marker; it shows which generation of the file lies where.
    f.home.Write("mq/zez2a.ini", "new");

    // first deployment: the directory chain is created, nothing to back up
    ASSERT_EQ(setup.DeployTransportIni(f.dirs.iniDestDir), 0);
    EXPECT_EQ(f.home.Read("hvt/config/zez2a.ini"), "new");
    std::vector<platform::FileInfo> files;
    platform::FindFiles(f.home.File("hvt/config"), "*", files);
    // A single file proves that no backup was made, since the pattern "*" would have matched that
    // as well.
    EXPECT_EQ(files.size(), 1u);

    f.home.Write("mq/zez2a.ini", "newer");
    ASSERT_EQ(setup.DeployTransportIni(f.dirs.iniDestDir), 0);
    EXPECT_EQ(f.home.Read("hvt/config/zez2a.ini"), "newer");
    // The suffix is the fixture's fixed clock, 2024-01-31 09:30:05, written as date, hyphen and
    // time.
    EXPECT_EQ(f.home.Read("hvt/config/zez2a.ini.20240131-093005"), "new");

    // within the same second the backup of that second is replaced
    f.home.Write("mq/zez2a.ini", "newest");
    ASSERT_EQ(setup.DeployTransportIni(f.dirs.iniDestDir), 0);
    // The clock does not move, so the backup name is the same again: "newer" takes the place of
    // "new", which is then gone.
    EXPECT_EQ(f.home.Read("hvt/config/zez2a.ini.20240131-093005"), "newer");
    EXPECT_TRUE(f.prompt.shown.empty());

    // With the source gone the deployment must fail without touching the file already in place, so
    // "newest" is still there afterwards.
    platform::RemoveFile(f.home.File("mq/zez2a.ini"));
    EXPECT_EQ(setup.DeployTransportIni(f.dirs.iniDestDir), kOutputFailed);
    EXPECT_EQ(f.home.Read("hvt/config/zez2a.ini"), "newest");
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"拷贝ini文件失败."});
}

TEST(CopyEnvHelper, CopiesOverAnOldHelper) {
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, kExampleConfig, "5", 0, NET_HARVO, IP_DYNAMIC);
    // Called before the helper exists in config/, to see the failure code and the message first.
    EXPECT_EQ(setup.CopyEnvHelper(), kTemplateMissing);
    EXPECT_EQ(f.Messages(), std::vector<std::string>{"拷贝HarvoSetEnv.exe失败"});
    f.Template("HarvoSetEnv.exe", "helper");
    // Differs from the new content, so the comparison below fails if the old helper is kept.
    f.home.Write("mq/HarvoSetEnv.exe", "old");
    EXPECT_EQ(setup.CopyEnvHelper(), 0);
    EXPECT_EQ(f.Out("HarvoSetEnv.exe"), "helper");
}

TEST(CreateDirectoryPath, CreatesEveryLevelBeforeTheLastSeparator) {
    testing_support::TempHome home;
    // Text after the last separator counts as a file name and is not created; with a trailing
    // separator, as in "a/b/c/", the whole path is meant.
    EXPECT_EQ(CreateDirectoryPath(home.File("a/b/c/tail")), 0);
    EXPECT_TRUE(platform::IsDirectory(home.File("a/b/c")));
    EXPECT_FALSE(platform::FileExists(home.File("a/b/c/tail")));
    EXPECT_EQ(CreateDirectoryPath(home.File("a/b/c/")), 0);  // existing levels are passed over
    // A plain file in the middle of the path makes the next level impossible, and this must be
    // reported.
    home.Write("f", "x");
    EXPECT_NE(CreateDirectoryPath(home.File("f/g/")), 0);
}
