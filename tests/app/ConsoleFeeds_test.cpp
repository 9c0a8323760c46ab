// The console's feeds: new day-log lines and records at the top of their lists, the caps, the day's
// switch at midnight, the counters and the details box of a row.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>

#include "app/ConsoleHome.h"
#include "gui/GuiText.h"
#include "log/ProcessRecord.h"
#include "settings/SystemSettings.h"

namespace {

using app::ConsoleDialog;
using apptest::Child;
using apptest::ConsoleHome;
using gui::FromGbk;

// Uses the test's own clock, so the time stamps and the day in the file names follow what the test
// sets.
logs::LogContext Logs(ConsoleHome& h) {
    return settings::LogContextOf(h.station, h.clock);
}

// Both times are fixed text and do not follow the clock; a test varies the name, type and result.
void Record(ConsoleHome& h, const std::string& name, const std::string& type, const std::string& result) {
    logs::AppendProcessRecord(
        Logs(h), logs::ProcessRecord{name, type, "2026/05/06-08:59:00", "2026/05/06-09:00:00", result});
}

// Index 0 is the top of the list, so the result reads from newest to oldest.
QStringList LogLines(ConsoleDialog& console) {
    QStringList lines;
    auto* list = Child<QListWidget>(console, 1007);
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

QStringList FileNames(ConsoleDialog& console) {
    QStringList names;
    auto* list = Child<QTreeWidget>(console, 1009);
    for (int i = 0; i < list->topLevelItemCount(); ++i) names << list->topLevelItem(i)->text(0);
    return names;
}

// The six counters: upload total, success, failure, download total, success, failure.
std::vector<int> Counters(ConsoleDialog& console) {
    std::vector<int> values;
    // The identifiers are listed in display order, upload before download, not in numeric order.
    // toInt turns an empty field into 0, so a blank counter and a zero look the same here.
    for (int id : {1027, 1028, 1029, 1024, 1025, 1026})
        values.push_back(Child<QLineEdit>(console, id)->text().toInt());
    return values;
}

// Runs one refresh tick at once, so the tests control exactly when the feeds read their files.
void Refresh(ConsoleDialog& console) {
    console.OnTimer(ConsoleDialog::kRefreshTimerId);
}

TEST(ConsoleFeeds, ConsoleStartedMidDayShowsOnlyWhatComesAfterItNewestFirst) {
    ConsoleHome h;
    h.WriteStation();
    // Set by hand because the log and the record below are written before Start.
    h.station.HomeDir = h.home.Path();
    h.station.LogModuleName = "MFT";
    HVLog("MFT", "before the console");
    Record(h, "OLD.MFT", "上载", "上载成功");

    ConsoleDialog& console = h.Start();
    EXPECT_TRUE(LogLines(console).isEmpty());
    EXPECT_TRUE(FileNames(console).isEmpty());
    EXPECT_EQ(Counters(console), (std::vector<int>{0, 0, 0, 0, 0, 0}));

    HVLog("MFT", "first");
    HVLog("MFT", "second");
    Record(h, "A.MFT", "上载", "上载成功");
    Record(h, "B.MFT", "上载", "上载成功");
    Refresh(console);
    // One refresh takes in both lines and puts each on top of the one before, so the second ends
    // up first.
    EXPECT_EQ(LogLines(console), (QStringList{"09:00:00 second", "09:00:00 first"}));
    EXPECT_EQ(FileNames(console), (QStringList{"B.MFT", "A.MFT"}));
    EXPECT_EQ(Counters(console), (std::vector<int>{2, 2, 0, 0, 0, 0}));

    Refresh(console);  // nothing new: nothing added
    EXPECT_EQ(LogLines(console).size(), 2);
    EXPECT_EQ(FileNames(console).size(), 2);
}

TEST(ConsoleFeeds, CountersByProcessTypeAndResult) {
    struct Case {
        const char* type;
        const char* result;
        std::vector<int> counters;
    };
    // The type picks the side and the result must be that type's own success text: an upload with
    // "下载成功" counts as an upload failure. A type that is neither upload nor download moves no
    // counter.
    const Case cases[] = {
        {"上载", "上载成功", {1, 1, 0, 0, 0, 0}},
        {"上载", "消息头不正确", {1, 0, 1, 0, 0, 0}},
        {"下载", "下载成功", {0, 0, 0, 1, 1, 0}},
        {"下载", "从备份目录转移到下载目录失败", {0, 0, 0, 1, 0, 1}},
        {"上载", "下载成功", {1, 0, 1, 0, 0, 0}},
        {"转发", "上载成功", {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ConsoleHome h;
        h.WriteStation();
        ConsoleDialog& console = h.Start();
        Record(h, "X.MFT", c.type, c.result);
        Refresh(console);
        EXPECT_EQ(Counters(console), c.counters);
        EXPECT_EQ(FileNames(console), QStringList{"X.MFT"});  // shown whatever its type
        EXPECT_EQ(Child<QTreeWidget>(console, 1009)->topLevelItem(0)->text(4), gui::FromGbk(c.result));
    }
}

TEST(ConsoleFeeds, TheThousandAndFirstEntryPushesTheOldestOut) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    // All 1001 entries arrive in a single refresh, so the cap of 1000 has to hold within one
    // reading: number 1 falls out and number 2 becomes the last.
    for (int i = 1; i <= 1001; ++i) {
        HVLog("MFT", "line %d", i);
        Record(h, "F" + std::to_string(i) + ".MFT", "上载", "上载成功");
    }
    Refresh(console);
    const QStringList lines = LogLines(console);
    // Asserted because front() and back() need a list that is not empty.
    ASSERT_EQ(lines.size(), 1000);
    EXPECT_EQ(lines.front(), "09:00:00 line 1001");
    EXPECT_EQ(lines.back(), "09:00:00 line 2");
    const QStringList names = FileNames(console);
    ASSERT_EQ(names.size(), 1000);
    EXPECT_EQ(names.front(), "F1001.MFT");
    EXPECT_EQ(names.back(), "F2.MFT");
    EXPECT_EQ(Counters(console)[0], 1001);  // the counters count what was cut off as well
}

TEST(ConsoleFeeds, MidnightSwitchesToTheNewDaysFilesFromTheirStart) {
    ConsoleHome h;
    h.WriteStation();
    // Set before Start, so the console opens the files of 6 May and the switch happens while it
    // runs.
    h.clock.SetLocal(2026, 5, 6, 23, 59, 59);
    ConsoleDialog& console = h.Start();
    HVLog("MFT", "old day");
    Refresh(console);
    EXPECT_EQ(LogLines(console), QStringList{"23:59:59 old day"});

    h.clock.SetLocal(2026, 5, 7, 0, 0, 1);
    Refresh(console);  // the new day's files do not exist yet
    // Written to the old day's file after the console has moved on to 7 May; the line must not
    // turn up in the list.
    h.home.Write("log/MFT/MFT20260506.log", "late line of the old day\r\n");
    HVLog("MFT", "new day");
    Record(h, "NEW.MFT", "下载", "下载成功");
    Refresh(console);
    // The switch leaves the old day's lines in place, and the first line of the new file is not
    // skipped as existing content is at start-up.
    EXPECT_EQ(LogLines(console), (QStringList{"00:00:01 new day", "23:59:59 old day"}));
    EXPECT_EQ(FileNames(console), QStringList{"NEW.MFT"});
    EXPECT_EQ(console.Feeds().CurrentLogPath(), h.home.File("log/MFT/MFT20260507.log"));
}

TEST(ConsoleFeeds, ALongLineComesAsPiecesTheLaterAbove) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    HVLog("MFT", "%s", std::string(2100, 'x').c_str());
    Refresh(console);
    const QStringList lines = LogLines(console);
    ASSERT_EQ(lines.size(), 3);
    // Pieces are 1024 characters long. The stamp "09:00:00 " takes 9 of the first, leaving 1015 x;
    // the second holds 1024 x, and 2100 - 1015 - 1024 = 61 remain for the third.
    EXPECT_EQ(lines[2], "09:00:00 " + QString(1024 - 9, 'x'));
    EXPECT_EQ(lines[1], QString(1024, 'x'));
    EXPECT_EQ(lines[0], QString(2100 - 1015 - 1024, 'x'));
}

TEST(ConsoleFeeds, DoubleClickShowsTheRowLastSelected) {
    ConsoleHome h;
    h.WriteStation();
    ConsoleDialog& console = h.Start();
    // Shown so that the list is laid out and the click positions below fall where they should.
    console.show();
    auto* list = Child<QTreeWidget>(console, 1009);

    // never a row selected: the labels without values
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 5));
    // Waits because the box may open only after the double click has been handled.
    QTRY_COMPARE_WITH_TIMEOUT(h.prompt.shown.size(), std::size_t{1}, 1000);
    EXPECT_EQ(h.prompt.shown[0].text, "文件名 ：\n处理类型：\n创建时间：\n处理时间：\n处理情况：");
    EXPECT_EQ(h.prompt.shown[0].caption, "文件发送发送情况");
    EXPECT_FALSE(h.prompt.shown[0].question);

    Record(h, "A.MFT", "上载", "上载成功");
    Record(h, "B.MFT", "上载", "消息头不正确");
    Refresh(console);
    // B.MFT came later and stands at index 0, so A.MFT is at index 1.
    const QRect row = list->visualItemRect(list->topLevelItem(1));  // A.MFT
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row.center());
    QTRY_COMPARE_WITH_TIMEOUT(h.prompt.shown.size(), std::size_t{2}, 1000);
    EXPECT_EQ(h.prompt.shown[1].text,
              "文件名 ：A.MFT\n处理类型：上载\n创建时间：2026/05/06-08:59:00\n处理时间：2026/05/06-09:00:00\n"
              "处理情况：上载成功");

    // a new record at the top does not move the mark off its row
    Record(h, "C.MFT", "下载", "下载成功");
    Refresh(console);
    // Called without another click: C.MFT has pushed A.MFT down to index 2, and the details must
    // still be those of A.MFT.
    console.ShowRecordDetails();
    // Counts bytes of GBK text: 6 for the three characters, 1 for the space, 2 for the wide colon
    // and 5 for "A.MFT" make 14.
    EXPECT_EQ(h.prompt.shown.back().text.substr(0, 14), "文件名 ：A.MFT");
}

}  // namespace
