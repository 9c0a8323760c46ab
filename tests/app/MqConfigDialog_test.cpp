// The MQ configuration dialog: its opening from exp_config.ini and the registry, the checks of its
// inputs, "写配置信息", the advanced toggle, the keys, and the WM_MQ_RUNNING mark.
#include "zezodeve/gui/MqConfigDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/ConsoleHome.h"
#include "gui/GuiText.h"
#include "platform/LocalMessage.h"
#include "support/RunStationctl.h"
#include "support/WineGap.h"
#include "zezodeve/gui/MqRunningMark.h"
#include "zezodeve/gui/MqRunningMessage.h"

namespace {

using apptest::Child;
using apptest::ConsoleHome;
using gui::FromGbk;
using zezodeve::MqConfigDialog;

constexpr std::string_view kKey = "SOFTWARE\\Harvo\\MQ\\CONFIG";

class MqConfigDialogTest : public ::testing::Test {
  protected:
    // Writes only the two ini files and leaves the registry empty, unlike
    // ConsoleHome::WriteStation, so each test decides which earlier configuration the dialog
    // finds. HomeDir is set by hand because the dialog is given the station directly, without a
    // console.
    MqConfigDialogTest() : context{h.prompt, h.auxLog, h.clock, h.registry, ""} {
        std::string description;
        platform::ReadWholeFile(STATION_SOURCE_DIR "/demo/config/exp_config.ini", description);
        h.home.Write("config/exp_config.ini", description);
        h.home.Write("config/VOZUririv.ini", "[Dir]\r\nMQHostDir=mqhost/\r\nIniDestDir=hvt/config/\r\n");
        h.station.HomeDir = h.home.Path();
    }

    // The dialog reads the registry and exp_config.ini while it is built, so a test has to prepare
    // both before this call; later changes need a new dialog. It is returned hidden.
    std::unique_ptr<MqConfigDialog> Open() {
        auto dialog = std::make_unique<MqConfigDialog>(h.station, context);
        return dialog;
    }
    static QComboBox* Combo(MqConfigDialog& d, int id) { return Child<QComboBox>(d, id); }
    static void Click(MqConfigDialog& d, int id) {
        QTest::mouseClick(Child<QPushButton>(d, id), Qt::LeftButton);
    }

    // Has to stay above context, which is initialised from its members; members are built in the
    // order of their declaration.
    ConsoleHome h;
    zezodeve::SetupContext context;
};

TEST_F(MqConfigDialogTest, OpeningFillsTheListsAndPreselectsFromTheRegistry) {
    struct Case {
        const char* what;
        std::function<void()> registry;
        const char* host;
        int net, run, ip;
    };
    // Without the key the lists start at entry 0. Once the key exists, a missing or unusable value
    // selects nothing, index -1: in the last case runtype 7 lies beyond a list of two entries, and
    // nettype and iptype are absent.
    const Case cases[] = {
        {"no key", [] {}, "", 0, 0, 0},
        {"earlier configuration",
         [&] {
             h.registry.SetString(kKey, "hostid", "000000000000000123");
             h.registry.SetDword(kKey, "runtype", 1);
             h.registry.SetDword(kKey, "nettype", 1);
             h.registry.SetDword(kKey, "iptype", 0);
         },
         "000000000000000123", 1, 1, 0},
        {"key without values, an index beyond its list",
         [&] {
             h.registry.SetString(kKey, "hostid", "5");
             h.registry.SetDword(kKey, "runtype", 7);
         },
         "5", -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without a registry file. Otherwise nettype 1 from the second case would
        // still be there in the third, which expects no selection.
        platform::RemoveFile(h.registry.File());
        c.registry();
        auto d = Open();
        EXPECT_EQ(d->windowTitle(), QStringLiteral(u"IBM MQ管理"));
        EXPECT_EQ(Child<QLineEdit>(*d, 1001)->text(), QString::fromLatin1(c.host));
        EXPECT_EQ(Combo(*d, 1003)->currentIndex(), c.net);
        EXPECT_EQ(Combo(*d, 1004)->currentIndex(), c.run);
        EXPECT_EQ(Combo(*d, 1002)->currentIndex(), c.ip);
        // Asserted before the entry texts are read, so that index 1 is known to exist.
        ASSERT_EQ(Combo(*d, 1004)->count(), 2);
        EXPECT_EQ(Combo(*d, 1004)->itemText(1), gui::FromGbk("测试运行"));
        EXPECT_EQ(Combo(*d, 1003)->itemText(1), QStringLiteral(u"口岸专网"));
        EXPECT_EQ(Combo(*d, 1002)->itemText(0), QStringLiteral(u"动态IP"));
        EXPECT_FALSE(Combo(*d, 1002)->isEnabled());
        EXPECT_TRUE(Child<QCheckBox>(*d, 1005)->isChecked());
    }
}

TEST_F(MqConfigDialogTest, WriteConfigChecksTheInputsInOrderThenStoresTheSettings) {
    struct Case {
        const char* host;
        int net, run;
        const char* shown;
    };
    // Each row passes the checks of the rows before it and fails at the next one, the last passes
    // all. The host number is compared by value, not by length: 0001000000 is refused like
    // 1000000, while 999999 gets through and stops at the missing network type.
    const Case cases[] = {
        {"", 0, 0, "请输入主机编号。"},
        {"1000000", 0, 0, "主机编号不能大于1000000。"},
        {"0001000000", 0, 0, "主机编号不能大于1000000。"},
        {"999999", -1, 0, "请选择网络连接类型。"},
        {"12", 1, -1, "请选择运行类型。"},
        {"0000", 1, 1, "写配置信息成功。"},
    };
    // One dialog serves all rows, so a refused press must leave it usable. Every row sets all
    // three inputs anew and looks at the newest message.
    auto d = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        Child<QLineEdit>(*d, 1001)->setText(QString::fromLatin1(c.host));
        Combo(*d, 1003)->setCurrentIndex(c.net);
        Combo(*d, 1004)->setCurrentIndex(c.run);
        Click(*d, 1009);
        ASSERT_FALSE(h.prompt.shown.empty());
        EXPECT_EQ(h.prompt.shown.back().text, c.shown);
    }
    EXPECT_EQ(h.prompt.shown.front().caption, "ZezodeVE");
    // The host number is stored padded with zeros to 18 digits, so the typed "0000" becomes
    // eighteen zeros. The refused rows before it left no trace in this value.
    EXPECT_EQ(h.registry.GetString(kKey, "hostid"), "000000000000000000");
    EXPECT_EQ(h.registry.GetDword(kKey, "nettype"), 1u);
    EXPECT_EQ(h.registry.GetDword(kKey, "runtype"), 1u);
    EXPECT_TRUE(h.registry.GetDword(kKey, "chlcount").has_value());
    EXPECT_TRUE(h.registry.GetString(kKey, "qmname").has_value());
    // typed again, the stored host identifier stands for the same host
    auto again = Open();
    Click(*again, 1009);
    EXPECT_EQ(h.prompt.shown.back().text, "写配置信息成功。");
    EXPECT_EQ(h.registry.GetString(kKey, "hostid"), "000000000000000000");
}

TEST_F(MqConfigDialogTest, CreateWritesTheScriptsAndSettingsAfterAskingWithNoAsDefault) {
    for (const char* name :
         {"create.cfg.tpl", "setenv.bat.tpl", "setenv.sh.tpl", "zez2a.ini.tpl", "HarvoSetEnv.exe"}) {
        std::string data;
        platform::ReadWholeFile(std::string(STATION_SOURCE_DIR "/demo/config/") + name, data);
        h.home.Write(std::string("config/") + name, data);
    }
    auto d = Open();
    Child<QLineEdit>(*d, 1001)->setText("7");
    Child<QCheckBox>(*d, 1005)->setChecked(false);

    h.prompt.answers = {false};
    Click(*d, 1007);
    EXPECT_TRUE(h.prompt.shown.back().question);
    EXPECT_EQ(h.prompt.shown.back().text, "即将创建MQ，mqhost/原有MQ脚本将被覆盖，确定吗？");
    EXPECT_FALSE(platform::FileExists(h.home.File("mqhost/st.bat")));

    h.prompt.answers = {};  // the default button: No
    Click(*d, 1007);
    EXPECT_FALSE(platform::FileExists(h.home.File("mqhost/st.bat")));

    h.prompt.answers = {true};
    Click(*d, 1007);
    EXPECT_EQ(h.prompt.shown.back().text, "创建完毕。");
    EXPECT_TRUE(platform::FileExists(h.home.File("mqhost/st.bat")));
#ifndef _WIN32
    EXPECT_TRUE(platform::FileExists(h.home.File("mqhost/st.sh"))) << "the shell counterpart beside it";
#endif
    EXPECT_EQ(h.registry.GetString(kKey, "hostid"), "000000000000000007");
    EXPECT_TRUE(Child<QPushButton>(*d, 1007)->isEnabled());
}

TEST_F(MqConfigDialogTest, AdvancedTogglesTheIpTypeAndEnterDoesNotClose) {
    auto d = Open();
    // Shown here because the key checks below look at isVisible, which is false for a dialog that
    // was never shown.
    d->show();
    auto* advanced = Child<QCheckBox>(*d, 1008);
    QTest::mouseClick(advanced, Qt::LeftButton);
    EXPECT_TRUE(Combo(*d, 1002)->isEnabled());
    QTest::mouseClick(advanced, Qt::LeftButton);
    EXPECT_FALSE(Combo(*d, 1002)->isEnabled());

    // Enter would normally press a dialog's default button and could close it; here it must leave
    // the window open, while Escape still closes it.
    QTest::keyClick(d.get(), Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    QTest::keyClick(d.get(), Qt::Key_Escape);
    EXPECT_FALSE(d->isVisible());
}

TEST_F(MqConfigDialogTest, RunningMarkFromAnotherProgramBlocksBothActionsUntilCleared) {
    NOT_UNDER_WINE("CreateMailslot refuses a security descriptor with a protected DACL (access denied)");
    auto d = Open();
    const std::string socket = zezodeve::MqRunningSocketPath(h.home.Path());
    ASSERT_EQ(d->RunningMark().OpenResult(), 0);
#ifndef _WIN32
    struct stat st;
    ASSERT_EQ(::stat(socket.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 077, 0u);  // only the station's user can post to it
#endif

    testing_support::Outcome sent = testing_support::RunStationctl(h.home, {"mqrunning", "0"});
    EXPECT_EQ(sent.exitCode, 0) << sent.output;
    QTRY_VERIFY_WITH_TIMEOUT(d->Tool().MqRunning(), 2000);
    for (int button : {1007, 1009}) {
        Click(*d, button);
        EXPECT_EQ(h.prompt.shown.back().text, "MQ应用程序正在运行中，不能进行配置。");
        EXPECT_EQ(h.prompt.shown.back().icon, platform::PromptIcon::Information);
    }

    // another message number, or not a message at all, changes nothing
    EXPECT_EQ(platform::PostLocalMessage(socket, {zezodeve::WM_MQ_RUNNING + 1, 1, 0}), 0);
    EXPECT_EQ(platform::PostLocalMessage(socket, {zezodeve::WM_MQ_RUNNING, 7, 0}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!d->Tool().MqRunning(), 2000);
    Child<QLineEdit>(*d, 1001)->clear();
    Click(*d, 1009);
    EXPECT_EQ(h.prompt.shown.back().text, "请输入主机编号。");

    d.reset();  // closed: the socket goes, and a sender is told nobody listens
    EXPECT_FALSE(platform::FileExists(socket));
    EXPECT_EQ(testing_support::RunStationctl(h.home, {"mqrunning", "0"}).exitCode, 1);
    EXPECT_EQ(testing_support::RunStationctl(h.home, {"mqrunning", "x"}).exitCode, 2);
}

TEST(LocalMessage, TextsThatAreNotThreeNumbersAreNoMessage) {
    EXPECT_EQ(platform::EncodeLocalMessage({2035, 0, 9}), "2035 0 9");
    // The newline at the end is accepted, so a line written by a shell command decodes like the
    // bare text.
    const auto m = platform::DecodeLocalMessage("2035 1 0\n");
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->message, 2035u);
    EXPECT_EQ(m->wParam, 1u);
    // Too few and too many fields, a letter, a minus sign and a number too large are each refused
    // as a whole. 99999999999 would fit into 64 bits, so the limit for the first field is narrower
    // than that.
    for (const char* text : {"", "2035", "2035 0", "2035 0 0 0", "2035 x 0", "-1 0 0", "99999999999 0 0"})
        EXPECT_FALSE(platform::DecodeLocalMessage(text).has_value()) << text;
}

}  // namespace
