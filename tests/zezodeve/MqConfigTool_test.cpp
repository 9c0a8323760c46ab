/*
 * Exercises the configuration tool from opening to writing settings or creating scripts, against a
 * description file, a registry and a prompt that belong to a fixture. Each test opens a tool,
 * since opening loads the run types that validation relies on, then fills in the values and calls
 * an action. The outcome is judged by return code, recorded messages, log text, stored registry
 * values and files in the mq folder. Several tools may share one fixture, and so one registry,
 * which is how a second opening is shown to pick up what an earlier one stored. The failure cases
 * also check that nothing was left half done.
 */
#include "zezodeve/MqConfigTool.h"

#include <gtest/gtest.h>

#include "SetupFixture.h"
#include "support/PosixOnly.h"

using namespace zezodeve;
using zezodeve_test::kExampleConfig;
using zezodeve_test::SetupFixture;

namespace {

// The example with a second run type, so that an index beyond the list can be told from a valid one.
const std::string kConfig =
    "[RUN_TYPE]\r\ncount=2\r\nname1=PROD\r\ncname1=正式运行\r\nname2=TEST\r\ncname2=测试\r\n" +
    std::string(kExampleConfig).substr(std::string(kExampleConfig).find("[QL]"));

// The constructor replaces the fixture's description with the two-run-type one. A test that needs
// another description calls Template again before it opens the tool.
struct ToolFixture : SetupFixture {
    ToolFixture() { Template("exp_config.ini", kConfig); }
    std::string Log() const { return home.Read("log/cfg/20240131.log"); }
    // Matches every name in the folder rather than create.cfg alone, so one stray script is enough
    // to fail a test that expects no output.
    bool OutputEmpty() const {
        std::vector<platform::FileInfo> files;
        platform::FindFiles(home.File("mq"), "*", files);
        return files.empty();
    }
};

}  // namespace

TEST(MqConfigTool, OpeningFillsTheRunTypesAndPreselectsFromTheRegistry) {
    ToolFixture f;
    {
        MqConfigTool tool(f.context, f.dirs);
        // Set to false beforehand so that the true seen after Open proves that opening sets it.
        tool.values.createAndStart = false;
        tool.Open();
        EXPECT_EQ(tool.RunTypeList(), (std::vector<std::string>{"正式运行", "测试"}));
        EXPECT_TRUE(tool.values.createAndStart);
        EXPECT_FALSE(tool.Advanced());
        // no key yet: the first entries, no host number
        EXPECT_EQ(tool.values.hostNumber, "");
        // With no key at all the three choices fall back to index 0. Once the key exists, a
        // missing value gives -1, no selection, as the second block shows for the net type.
        EXPECT_EQ(tool.values.netType, 0);
        EXPECT_EQ(tool.values.runType, 0);
        EXPECT_EQ(tool.values.ipType, 0);
        EXPECT_TRUE(f.prompt.shown.empty());
    }
    // Stored in the padded form of 18 digits, and shown in that form, without stripping the zeros.
    f.registry.SetString(kConfigKey, "hostid", "000000000000000005");
    f.registry.SetDword(kConfigKey, "runtype", 1);
    f.registry.SetDword(kConfigKey, "iptype", 1);
    {
        MqConfigTool tool(f.context, f.dirs);
        tool.Open();
        EXPECT_EQ(tool.values.hostNumber, "000000000000000005");
        EXPECT_EQ(tool.values.runType, 1);
        EXPECT_EQ(tool.values.ipType, 1);
        EXPECT_EQ(tool.values.netType, -1);  // the key opens, the value is missing
    }
    // The list has two entries, so 0 and 1 are valid indexes; 2 is the first one beyond it and
    // must lead to no selection rather than to an index that points at nothing.
    f.registry.SetDword(kConfigKey, "runtype", 2);  // beyond the list
    MqConfigTool tool(f.context, f.dirs);
    tool.Open();
    EXPECT_EQ(tool.values.runType, -1);
}

TEST(MqConfigTool, NoRunTypesIsToldAtOpening) {
    ToolFixture f;
    // Without a [RUN_TYPE] section the list stays empty, and the user hears of it at opening
    // instead of at the first action.
    f.Template("exp_config.ini", "[QL]\r\ncount=0\r\n");
    MqConfigTool tool(f.context, f.dirs);
    tool.Open();
    EXPECT_TRUE(tool.RunTypeList().empty());
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_EQ(f.prompt.shown[0].text, "未找到配置文件，运行类型配置错误。");
    EXPECT_EQ(f.prompt.shown[0].caption, "ZezodeVE");
    // The fields are host number, net type, run type, IP type and createAndStart, in that order.
    // Run type 0 would be a fair choice elsewhere, but an empty list has no index 0, so validation
    // refuses it.
    tool.values = {"5", 1, 0, 0, true};
    EXPECT_FALSE(tool.ValidateInput());
    EXPECT_EQ(f.prompt.shown.back().text, "请选择运行类型。");
}

TEST(MqConfigTool, ValidatesInTheDialogsOrder) {
    struct Case {
        const char* host;
        int net, run, ip;
        const char* message;  // empty: accepted
    };
    // Rows with several bad fields fix the order: host number, then net type, then run type. In
    // the first row everything is wrong, yet only the host number is mentioned. The limit goes by
    // value and not by length: 0001000000 is refused as 1000000, while 000000000000999999 passes
    // as 999999, which lets a number read back from the registry through. Run type 2 fails because
    // the description lists two.
    const Case cases[] = {
        {"", -1, -1, -1, "请输入主机编号。"},
        {"5a", 1, 0, 0, "主机编号只能是数字。"},
        {"5 ; rm -rf /", 1, 0, 0, "主机编号只能是数字。"},
        {"1000000", -1, -1, 0, "主机编号不能大于1000000。"},
        {"0001000000", 1, 0, 0, "主机编号不能大于1000000。"},
        {"999999", -1, 0, 0, "请选择网络连接类型。"},
        {"999999", 2, 0, 0, "请选择网络连接类型。"},
        {"999999", 1, -1, 0, "请选择运行类型。"},
        {"999999", 1, 2, 0, "请选择运行类型。"},
        {"999999", 1, 1, -1, ""},  // the IP type is not checked
        {"0000", 0, 0, 0, ""},
        {"000000000000999999", 0, 0, 1, ""},
    };
    for (const auto& c : cases) {
        ToolFixture f;
        MqConfigTool tool(f.context, f.dirs);
        // Opening has to come before the values are set: it loads the list that the run type is
        // checked against, and it would overwrite the values with its own preselection.
        tool.Open();
        tool.values = MqConfigValues{c.host, c.net, c.run, c.ip};
        const std::string message = c.message;
        EXPECT_EQ(tool.ValidateInput(), message.empty()) << c.host;
        if (message.empty()) {
            EXPECT_TRUE(f.prompt.shown.empty());
        } else {
            // Exactly one message, so validation stops at the first field that fails.
            ASSERT_EQ(f.prompt.shown.size(), 1u);
            EXPECT_EQ(f.prompt.shown[0].text, message);
            EXPECT_EQ(f.prompt.shown[0].caption, "ZezodeVE");
        }
    }
}

TEST(MqConfigTool, WriteConfigStoresTheModelAndReadsBackTheSameHost) {
    ToolFixture f;
    // Writing does not clear old channel names, so this one survives; chlcount, 2 here, is what
    // tells how many of the chlname values belong to the current configuration.
    f.registry.SetString(kConfigKey, "chlname2", "CHOld");  // left from a configuration with more channels
    MqConfigTool tool(f.context, f.dirs);
    tool.Open();
    tool.values = {"5", NET_HARVO, 0, IP_FIXED, true};
    EXPECT_EQ(tool.WriteConfig(), kActionDone);
    EXPECT_EQ(f.prompt.shown.back().text, "写配置信息成功。");
    EXPECT_EQ(f.registry.GetString(kConfigKey, "hostid").value_or("?"), "000000000000000005");
    EXPECT_EQ(f.registry.GetString(kConfigKey, "qmname").value_or("?"), "QMHost05");
    // The fallback 9 matches none of the expected numbers, so a value that was not written fails
    // the check instead of passing for 0.
    EXPECT_EQ(f.registry.GetDword(kConfigKey, "runtype").value_or(9), 0u);
    EXPECT_EQ(f.registry.GetDword(kConfigKey, "nettype").value_or(9), 1u);
    EXPECT_EQ(f.registry.GetDword(kConfigKey, "iptype").value_or(9), 1u);
    // The one peer yields two channels, one per direction: CH + Host05 + Peer01 out and CH +
    // Peer01 + Host05 back.
    EXPECT_EQ(f.registry.GetString(kConfigKey, "chlname0").value_or("?"), "CHHost05Peer01");
    EXPECT_EQ(f.registry.GetString(kConfigKey, "chlname1").value_or("?"), "CHPeer01Host05");
    EXPECT_EQ(f.registry.GetString(kConfigKey, "chlname2").value_or("?"), "CHOld");
    EXPECT_EQ(f.registry.GetDword(kConfigKey, "chlcount").value_or(9), 2u);
    EXPECT_FALSE(f.home.Exists("mq/create.cfg"));
    const std::string log = f.Log();
    // The log keeps the host number as typed, 5 and not the padded form, and the run type as its
    // index, while net and IP type appear as words.
    for (auto line : {"Hostid:5\r\n", "网络类型:专网\r\n", "运行类型:0\r\n", "IP类型:静态\r\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;

    // the next opening shows the stored host number, which gives the same model again
    MqConfigTool again(f.context, f.dirs);
    again.Open();
    EXPECT_EQ(again.values.netType, NET_HARVO);
    EXPECT_EQ(again.values.ipType, IP_FIXED);
    // The host number is now the 18-digit text from the registry. Leading zeros must be dropped
    // before the name is formed, or the second write would rename the queue manager and its
    // channels.
    EXPECT_EQ(again.WriteConfig(), kActionDone);
    EXPECT_EQ(again.Setup().NameBase(), "Host05");
    EXPECT_EQ(f.registry.GetString(kConfigKey, "hostid").value_or("?"), "000000000000000005");
}

TEST(MqConfigTool, WriteConfigWithoutChannelsStoresCountZero) {
    ToolFixture f;
    // No queue manager is listed, so there is no peer to build a channel for, and chlcount must be
    // stored as 0 rather than left out.
    f.Template("exp_config.ini", "[RUN_TYPE]\r\ncount=1\r\nname1=PROD\r\ncname1=P\r\n");
    MqConfigTool tool(f.context, f.dirs);
    tool.Open();
    tool.values = {"0", NET_INET, 0, IP_DYNAMIC, true};
    EXPECT_EQ(tool.WriteConfig(), kActionDone);
    EXPECT_EQ(f.registry.GetDword(kConfigKey, "chlcount").value_or(9), 0u);
    EXPECT_FALSE(f.registry.GetString(kConfigKey, "chlname0").has_value());
    EXPECT_EQ(f.registry.GetString(kConfigKey, "qmname").value_or("?"), "QMHost0");
    EXPECT_NE(f.Log().find("网络类型:公网\r\n"), std::string::npos);
    EXPECT_NE(f.Log().find("IP类型:动态\r\n"), std::string::npos);
}

TEST(MqConfigTool, WriteConfigFailuresAreNotReportedAsSuccess) {
    {
        ToolFixture f;
        MqConfigTool tool(f.context, f.dirs);
        tool.Open();
        // Removed only after opening, which shows that the action reads the description again and
        // does not rely on what Open loaded. Preparation fails before the registry is touched, so
        // the key must not exist.
        platform::RemoveFile(f.DescriptionPath());
        tool.values = {"5", NET_HARVO, 0, IP_DYNAMIC, true};
        EXPECT_EQ(tool.WriteConfig(), kActionPrepareFailed);
        EXPECT_EQ(f.Messages(),
                  (std::vector<std::string>{"没有找到ini配置文件", "配置失败。写配置信息失败"}));
        EXPECT_FALSE(f.registry.KeyExists(kConfigKey));
    }
    {
        ToolFixture f;
        // The path runs through exp_config.ini, which is a file and not a folder, so the registry
        // cannot be stored there and the failure comes at the writing step, after preparation has
        // succeeded.
        platform::Registry blocked(f.home.File("config/exp_config.ini/registry.ini"));
        // Prompt, log and clock are still the fixture's, so the messages can be read from f
        // although the registry is another one.
        SetupContext context{f.prompt, f.log, f.clock, blocked, ""};
        MqConfigTool tool(context, f.dirs);
        tool.Open();
        tool.values = {"5", NET_HARVO, 0, IP_DYNAMIC, true};
        EXPECT_EQ(tool.WriteConfig(), kActionRegistryFailed);
        EXPECT_EQ(f.Messages().back(), "配置失败。写配置信息失败");
    }
}

TEST(MqConfigTool, RefusedNamesStopBothActions) {
    ToolFixture f;
    // Run type 0 is PROD, so this key renames the peer to a name with a quote, which is refused.
    f.Template("exp_config.ini", kConfig + "RQMGR_PROD=Peer01'\r\n");
    MqConfigTool tool(f.context, f.dirs);
    tool.Open();
    tool.values = {"5", NET_HARVO, 0, IP_DYNAMIC, true};
    // The confirmation is answered with yes, so that Create can be stopped only by the refused
    // name and not by a No.
    f.prompt.answers = {true};
    EXPECT_EQ(tool.WriteConfig(), kActionPrepareFailed);
    EXPECT_EQ(tool.Create(), kActionPrepareFailed);
    EXPECT_FALSE(f.registry.KeyExists(kConfigKey));
    EXPECT_TRUE(f.OutputEmpty());
    EXPECT_NE(f.Log().find("Peer01'"), std::string::npos);
    EXPECT_NE(f.Messages()[0].find("Peer01'"), std::string::npos);
}

// Host descriptions that read well but cannot make a working network: "创建" refuses each before a file
// is written or a setting stored, naming the section and key to mend.
TEST(MqConfigTool, CreateRefusesADescriptionThatCannotMakeAWorkingNetwork) {
    const std::string head =
        "[RUN_TYPE]\r\ncount=1\r\nname1=PROD\r\ncname1=P\r\n[rqmgr]\r\ncount=1\r\nname1=Peer01\r\n";
    // Each row breaks one link. In the third, the template's qName asks for a local queue IN while
    // [QL] lists only OUT; in the fourth, it asks for IN towards the peer while [Peer01_QR] lists
    // only OUT. The first two lack the relay or the address for the chosen net type.
    struct Case {
        const char* what;
        std::string config, zez2a;
        int net;
        const char* told;
    } cases[] = {
        {"Internet without relay",
         head + "[QL]\r\nname1=IN\r\n[Peer01_QR]\r\ncount=1\r\nname1=IN\r\nINET_PROD=h(1)\r\n", "", NET_INET,
         "[Peer01_QR]中没有RELAYQ_PROD"},
        {"peer without address",
         head + "[QL]\r\nname1=IN\r\n[Peer01_QR]\r\ncount=1\r\nname1=IN\r\nINET_PROD=h(1)\r\n", "", NET_HARVO,
         "[Peer01_QR]中没有HARVO_PROD"},
        {"incoming queue not listed",
         head + "[QL]\r\nname1=OUT\r\n[Peer01_QR]\r\ncount=1\r\nname1=IN\r\nHARVO_PROD=h(1)\r\n",
         "[ENT201]\r\nqName=QL<%QMGR>IN\r\n", NET_HARVO, "[QL]中没有列出队列IN"},
        {"outgoing queue not listed",
         head + "[QL]\r\nname1=IN\r\n[Peer01_QR]\r\ncount=1\r\nname1=OUT\r\nHARVO_PROD=h(1)\r\n",
         "[MFT101]\r\nqName=QR<%QMGR><%RQMGR>IN\r\n[ENT201]\r\nqName=QL<%QMGR>IN\r\n", NET_HARVO,
         "[Peer01_QR]中没有列出队列IN"},
    };
    for (const auto& c : cases) {
        ToolFixture f;
        f.Template("exp_config.ini", c.config);
        // Rows without template text keep the template the fixture starts with; their fault lies
        // in the description alone.
        if (!c.zez2a.empty()) f.Template("zez2a.ini.tpl", c.zez2a);
        MqConfigTool tool(f.context, f.dirs);
        tool.Open();
        tool.values = {"5", c.net, 0, IP_DYNAMIC, true};
        f.prompt.answers = {true};
        EXPECT_EQ(tool.Create(), kActionPrepareFailed) << c.what;
        ASSERT_FALSE(f.Messages().empty()) << c.what;
        EXPECT_NE(f.Messages().back().find(c.told), std::string::npos)
            << c.what << ": " << f.Messages().back();
        EXPECT_NE(f.Log().find(c.told), std::string::npos) << c.what;
        EXPECT_TRUE(f.OutputEmpty()) << c.what;
        EXPECT_FALSE(f.registry.KeyExists(kConfigKey)) << c.what;
        // Asked directly, the model gives the same refusal, so the check also holds for callers
        // that do not go through Create.
        EXPECT_EQ(tool.Setup().GenerateAll(), kUnworkableModel) << c.what;
        EXPECT_TRUE(f.OutputEmpty()) << c.what;
    }
}

TEST(MqConfigTool, MqRunningBlocksBothActionsUntilCleared) {
    ToolFixture f;
    MqConfigTool tool(f.context, f.dirs);
    tool.Open();
    tool.values = {"5", NET_HARVO, 0, IP_DYNAMIC, false};
    // 0 reports MQ as running and sets the block; the 1 further down lifts it. Both actions stop
    // before anything else: the two messages are all that is shown, without Create's question.
    tool.OnMqRunning(0);
    EXPECT_EQ(tool.Create(), kActionMqRunning);
    EXPECT_EQ(tool.WriteConfig(), kActionMqRunning);
    EXPECT_EQ(f.Messages(), (std::vector<std::string>{"MQ应用程序正在运行中，不能进行配置。",
                                                      "MQ应用程序正在运行中，不能进行配置。"}));
    tool.OnMqRunning(1);
    EXPECT_EQ(tool.WriteConfig(), kActionDone);
}

TEST(MqConfigTool, CreateAsksFirstAndNoMeansNothingHappens) {
    ToolFixture f;
    MqConfigTool tool(f.context, f.dirs);
    tool.Open();
    // No answer is queued in the prompt, so the question counts as answered with No, and neither
    // file nor key may appear.
    tool.values = {"5", NET_HARVO, 0, IP_DYNAMIC, false};
    EXPECT_EQ(tool.Create(), kActionNotConfirmed);  // No is the default button
    ASSERT_EQ(f.prompt.shown.size(), 1u);
    EXPECT_TRUE(f.prompt.shown[0].question);
    EXPECT_EQ(f.prompt.shown[0].text, "即将创建MQ，" + f.dirs.mqHostDir + "原有MQ脚本将被覆盖，确定吗？");
    EXPECT_FALSE(f.home.Exists("mq/create.cfg"));
    EXPECT_FALSE(f.registry.KeyExists(kConfigKey));
}

TEST(MqConfigTool, CreateWithoutStartWritesFilesAndRegistryButRunsNothing) {
    POSIX_ONLY("the test bed writes sh scripts");
    ToolFixture f;
    MqConfigTool tool(f.context, f.dirs);
    tool.Open();
    tool.values = {"5", NET_HARVO, 0, IP_DYNAMIC, false};
    f.prompt.answers = {true};
    EXPECT_EQ(tool.Create(), kActionStepsFailed);  // the fixture has no helper nor environment templates
    EXPECT_EQ(f.Messages().back(), "创建没有完成，原因见前面的提示和cfg日志。");
    // A failed step does not undo the others: scripts and settings are in place even though the
    // result says the creation is incomplete.
    EXPECT_TRUE(f.home.Exists("mq/create.cfg") && f.home.Exists("mq/st.sh"));
    EXPECT_EQ(f.registry.GetDword(kConfigKey, "chlcount").value_or(9), 2u);
    EXPECT_FALSE(f.registry.KeyExists(std::string(kTransportKey) + "ENT201"));  // written only by RunScripts
}

TEST(MqConfigTool, AdvancedTogglesTheIpTypeChoice) {
    ToolFixture f;
    MqConfigTool tool(f.context, f.dirs);
    tool.Open();
    EXPECT_TRUE(tool.ToggleAdvanced());
    EXPECT_FALSE(tool.ToggleAdvanced());
    EXPECT_TRUE(tool.ToggleAdvanced());
    // The new tool shares the fixture's registry, so a closed choice here shows that the toggle
    // lasts only as long as its tool.
    MqConfigTool reopened(f.context, f.dirs);
    reopened.Open();
    EXPECT_FALSE(reopened.Advanced());
}
