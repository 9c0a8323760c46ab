// The settings dialog: what it shows, the row operations, Save answered Yes and No, Cancel, and the
// values it hands to the settings files.
#include "settings/gui/SettingsDialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "app/ConsoleHome.h"
#include "gui/GuiText.h"
#include "settings/LoadSettings.h"
#include "settings/SecretStore.h"

namespace {

using apptest::Child;
using apptest::ConsoleHome;
using gui::FromGbk;
using settings::SettingsDialog;

// Every test starts from a temporary home with station files, a stored PIN, loaded settings and a
// dialog built on them. The tests reach controls by number: 1038 modifies the selected row, 1
// saves and 2 cancels. They type and click as an operator would, then compare the rows, the
// recorded prompts, the settings in h.station and the files on disk. Edits stay in the dialog
// until Save, which first asks a question, so its answer has to be queued before the click.
class SettingsDialogTest : public ::testing::Test {
  protected:
    SettingsDialogTest() {
        // The station files must exist before LoadSettings reads them, and the settings must be
        // loaded before the dialog is built, since its rows come from them. The PIN is stored
        // first because the dialog is expected to open with it.
        h.WriteStation();
        settings::SecretStore::ForHome(h.home.Path(), "MFT").Put(settings::kPinSecret, "246810");
        EXPECT_EQ(settings::LoadSettings(h.station, h.prompt), 0);
        dialog = std::make_unique<SettingsDialog>(h.station, h.prompt);
        list = Child<QTreeWidget>(*dialog, 1010);
    }

    QLineEdit* Edit(int id) { return Child<QLineEdit>(*dialog, id); }
    void Click(int id) { QTest::mouseClick(Child<QPushButton>(*dialog, id), Qt::LeftButton); }
    void Select(int row) { list->setCurrentItem(list->topLevelItem(row)); }
    QStringList Column(int column) {
        QStringList values;
        for (int i = 0; i < list->topLevelItemCount(); ++i) values << list->topLevelItem(i)->text(column);
        return values;
    }
    void SaveAnswering(bool yes) {
        // The click does not return until the question is answered, so the answer is set first;
        // assigning also replaces answers left from an earlier save.
        h.prompt.answers = {yes};
        Click(1);
    }
    std::string ConfigFile() { return h.home.Read("config/config.ini"); }

    // Declared before the dialog and so destroyed after it: the dialog works on the station and
    // prompt held in here.
    ConsoleHome h;
    std::unique_ptr<SettingsDialog> dialog;
    // Belongs to the dialog and is valid only as long as the dialog lives.
    QTreeWidget* list = nullptr;
};

TEST_F(SettingsDialogTest, OpensOnTheLoadedSettingsAndSavesThemBackUnchanged) {
    ASSERT_EQ(list->columnCount(), 6);
    const std::pair<const char16_t*, int> columns[] = {{u"配置项目", 80},      {u"传输类型", 20},
                                                       {u"上载下载目录", 150}, {u"出错备份目录", 150},
                                                       {u"备份目录", 150},     {u"备注", 100}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list->headerItem()->text(i), QString::fromUtf16(columns[i].first));
        EXPECT_EQ(list->columnWidth(i), columns[i].second);
    }
    EXPECT_EQ(Column(0), (QStringList{gui::FromGbk("上载目录"), gui::FromGbk("下载目录")}));
    EXPECT_EQ(Column(2), (QStringList{"up/", "down/"}));
    // The intervals are shown in seconds although the settings hold milliseconds: uPutElapse is
    // 30000 and field 1024 shows 30.
    const std::pair<int, const char*> shown[] = {{1024, "30"},
                                                 {1025, "60"},
                                                 {1026, "5"},
                                                 {1029, "1"},
                                                 {1028, "0"},
                                                 {1027, "MFT"},
                                                 {1019, "000000000000012345"},
                                                 {1042, "246810"}};
    for (auto [id, text] : shown) EXPECT_EQ(Edit(id)->text(), QString::fromLatin1(text)) << id;
    EXPECT_EQ(Edit(1042)->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Edit(1019)->maxLength(), 18);
    EXPECT_FALSE(Edit(1012)->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*dialog, 1018)->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*dialog, 1020)->isEnabled());

    // Emptied so that the comparison after Save can only succeed if the dialog wrote the whole
    // file again.
    h.home.Write("config/config.ini", "");
    SaveAnswering(true);
    EXPECT_EQ(h.prompt.shown.back().text, "是否要保存新的系统设置？");
    EXPECT_EQ(h.prompt.shown.back().icon, platform::PromptIcon::Warning);
    EXPECT_EQ(ConfigFile(), apptest::kConfig);  // tags UPDIR and DWONDIR again from the names
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The PIN field was not touched, so saving has to leave the same PIN in the store.
    std::string pin;
    settings::SecretStore::ForHome(h.home.Path(), "MFT").Get(settings::kPinSecret, pin);
    EXPECT_EQ(pin, "246810");
}

TEST_F(SettingsDialogTest, SelectFillsTheEntryAndModifyMovesItToTheEnd) {
    Select(0);
    EXPECT_EQ(Edit(1011)->text(), gui::FromGbk("上载目录"));
    EXPECT_EQ(Edit(1012)->text(), "0");
    EXPECT_EQ(Edit(1013)->text(), "up/");
    EXPECT_EQ(Edit(1016)->text(), "err/");
    EXPECT_EQ(Edit(1015)->text(), "bak/");
    EXPECT_EQ(Edit(1017)->text(), gui::FromGbk("舱单"));

    Edit(1013)->setText("up2/");
    Click(1038);
    // Modify takes the selected row out and appends the new one, so the former second row is now
    // the first.
    EXPECT_EQ(Column(0), (QStringList{gui::FromGbk("下载目录"), gui::FromGbk("上载目录")}));
    EXPECT_EQ(Column(2), (QStringList{"down/", "up2/"}));
    for (int id : {1011, 1012, 1013, 1015, 1016, 1017}) EXPECT_TRUE(Edit(id)->text().isEmpty()) << id;

    // renamed to anything else the entry keeps no tag
    Select(0);
    // Row 0 is now the download entry, because the first Modify moved the upload entry behind it.
    // This second Modify moves the renamed entry to the end again.
    Edit(1011)->setText(QStringLiteral(u"其他目录"));
    Click(1038);
    SaveAnswering(true);
    const std::string config = ConfigFile();
    // Sections follow the order of the list, so the upload entry comes first and gets its tag from
    // its name.
    EXPECT_NE(config.find("[ITEMS]\r\n[UPDIR]\r\nName=上载目录\r\nDealMode=0\r\nUpdownloadPath=up2/\r\n"),
              std::string::npos);
    // A name that gives no tag is still saved, under an empty section name.
    EXPECT_NE(config.find("[]\r\nName=其他目录\r\nDealMode=1\r\nUpdownloadPath=down/\r\n"),
              std::string::npos);
    EXPECT_EQ(h.station.Settings.Items[1].ItemTag, "");
    EXPECT_EQ(h.station.Settings.ItemCount, 2);
}

TEST_F(SettingsDialogTest, RowOperationsRefuseWhatTheyCannotDo) {
    struct Case {
        const char* what;
        std::function<void()> act;
        const char* shown;
        const char* caption;
    };
    // The cases share one dialog and their order counts: the first three need no selected row and
    // empty fields. The last begins with the two loaded rows, so two adds succeed and the third is
    // refused.
    const Case cases[] = {
        {"Modify without a row", [&] { Click(1038); }, "请选择要修改的报文类型", "提示"},
        {"Delete without a row", [&] { dialog->OnDelete(); }, "请选择要删除的报文类型", "提示"},
        {"Add with empty fields", [&] { dialog->OnAdd(); }, "请输入各参数", "提示"},
        {"Add to a full list",
         [&] {
             // Selecting a row fills the fields, which gives the following add a complete entry.
             Select(0);
             dialog->OnAdd();
             Select(0);
             dialog->OnAdd();
             Select(0);
             dialog->OnAdd();
         },
         "不能再增加Item", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that the last prompt seen below was raised by this case.
        h.prompt.shown.clear();
        c.act();
        ASSERT_FALSE(h.prompt.shown.empty());
        EXPECT_EQ(h.prompt.shown.back().text, c.shown);
        EXPECT_EQ(h.prompt.shown.back().caption, c.caption);
    }
    // Two loaded rows and two added ones; the refused add left the list alone.
    EXPECT_EQ(list->topLevelItemCount(), 4);

    // an incomplete entry does not cost the selected row or what was typed
    Select(1);
    // One empty field is enough to make the entry incomplete. Modify must notice that before it
    // takes the row out, or the refusal would leave three rows.
    Edit(1013)->clear();
    Edit(1016)->setText("typed/");
    Click(1038);
    EXPECT_EQ(h.prompt.shown.back().text, "请输入各参数");
    EXPECT_EQ(list->topLevelItemCount(), 4);
    EXPECT_EQ(list->topLevelItem(1)->text(2), "down/");
    EXPECT_EQ(Edit(1016)->text(), "typed/");

    Select(3);
    dialog->OnDelete();
    EXPECT_EQ(list->topLevelItemCount(), 3);
    // Deleting empties the entry fields too, so the values of the deleted row do not stay behind.
    EXPECT_TRUE(Edit(1011)->text().isEmpty());
}

TEST_F(SettingsDialogTest, IntervalsAreSecondsAndTheSenderIdIsPaddedWithZeros) {
    Edit(1024)->setText("30");
    // Text without a number is not refused on Save; it counts as 0.
    Edit(1025)->setText("abc");
    Edit(1026)->setText("5");
    // The trailing blanks are dropped before padding: ABC12 has 5 characters and gets 13 zeros in
    // front to make 18.
    Edit(1019)->setText("ABC12   ");
    SaveAnswering(true);
    EXPECT_EQ(h.station.Settings.uPutElapse, 30000);
    EXPECT_EQ(h.station.Settings.uGetElapse, 0);
    EXPECT_EQ(h.station.Settings.uLogElapse, 5000);
    EXPECT_NE(ConfigFile().find("uLogElapse=5000\r\nuPutElapse=30000\r\nuGetElapse=0\r\n"),
              std::string::npos);
    EXPECT_EQ(h.home.Read("config/port.ini"), "0000000000000ABC12");
    EXPECT_EQ(h.station.SENDID, "0000000000000ABC12");

    // Leading blanks and a sign are accepted, and reading stops at the first character that is no
    // digit, so "  +7s" gives 7 and then 7000. Negative values are kept, and a value too large for
    // an int is held at INT_MAX.
    const std::pair<const char*, int> texts[] = {{"60", 60000}, {"  +7s", 7000}, {"-2", -2000},
                                                 {"", 0},       {"abc", 0},      {"99999999999", INT_MAX}};
    for (auto [text, ms] : texts) EXPECT_EQ(settings::SecondsTextToMilliseconds(text), ms) << text;
}

TEST_F(SettingsDialogTest, NoKeepsConfigIniButRewritesPortIni) {
    Edit(1024)->setText("99");
    Edit(1019)->setText("77");
    // No declines only the new settings: uPutElapse stays at 30000 although 99 was typed. The
    // sender id is still padded and written, and the dialog closes as accepted.
    SaveAnswering(false);
    EXPECT_EQ(ConfigFile(), apptest::kConfig);
    EXPECT_EQ(h.home.Read("config/port.ini"), "000000000000000077");
    EXPECT_EQ(h.station.Settings.uPutElapse, 30000);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(SettingsDialogTest, CancelLeavesFilesAndSettingsUntouched) {
    // A copy, so that the comparison at the end would show any change made to the live settings.
    const settings::SystemSettings before = h.station.Settings;
    Select(0);
    Edit(1013)->setText("changed/");
    // The row changes only in the dialog's list here, which is what lets Cancel drop it.
    Click(1038);
    Edit(1019)->setText("1");
    Click(2);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(ConfigFile(), apptest::kConfig);
    EXPECT_EQ(h.home.Read("config/port.ini"), "000000000000012345");
    EXPECT_EQ(h.station.Settings, before);
    // Cancel asks nothing, even with edits pending.
    EXPECT_TRUE(h.prompt.shown.empty());
}

TEST_F(SettingsDialogTest, AConfigThatCannotBeSavedIsToldAndTheDialogStaysOpen) {
    Select(0);
    Edit(1013)->setText("up dir/");  // a blank would read back as another value
    Click(1038);
    // The id is changed as well, to show that port.ini is not written once saving config.ini has
    // failed.
    Edit(1019)->setText("5");
    SaveAnswering(true);
    EXPECT_NE(h.prompt.shown.back().text.find("保存配置文件失败"), std::string::npos);
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(ConfigFile(), apptest::kConfig);
    EXPECT_EQ(h.home.Read("config/port.ini"), "000000000000012345");
    // The edited row is still in the list, at the end where Modify put it, so the operator can
    // correct it and save again.
    EXPECT_EQ(list->topLevelItem(1)->text(2), "up dir/");
}

}  // namespace
