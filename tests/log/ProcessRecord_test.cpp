#include "log/ProcessRecord.h"

#include <gtest/gtest.h>

#include "platform/FixedClock.h"
#include "support/TempHome.h"

namespace {

class ProcessRecordTest : public ::testing::Test {
  protected:
    ProcessRecordTest() {
        clock.SetLocal(2026, 5, 6, 10, 0, 0);
        // The context points to the fixture's clock, so moving the clock changes the paths made
        // from the same context.
        ctx = logs::LogContext{home.Path(), "MFT", &clock};
    }
    testing_support::TempHome home;
    platform::FixedClock clock;
    logs::LogContext ctx;
};

const logs::ProcessRecord kSent{"A.MFT", "上载", "2026/05/06-09:59:00", "2026/05/06-10:00:00", "上载成功"};
const logs::ProcessRecord kFailed{"B.ENT", "上载", "2026/05/06-09:58:00", "2026/05/06-10:00:01",
                                  "消息头不正确"};

}  // namespace

TEST_F(ProcessRecordTest, PathsFollowTheModuleAndTheDay) {
    EXPECT_EQ(logs::RecordFilePath(ctx), home.File("log/MFT/MFT20260506_file.log"));
    EXPECT_EQ(logs::DayLogPath(ctx), home.File("log/MFT/MFT20260506.log"));
    clock.SetLocal(2026, 5, 6, 23, 59, 59);
    clock.Advance(1);
    EXPECT_EQ(logs::RecordFilePath(ctx), home.File("log/MFT/MFT20260507_file.log"));
    ctx.homeDir = home.Dir();  // a home given with its separator makes the same paths
    EXPECT_EQ(logs::DayLogPath(ctx), home.File("log/MFT/MFT20260507.log"));
}

TEST_F(ProcessRecordTest, AppendsLinesToAFreshHomeAndReadsThemBackFromEachPosition) {
    // no log directory yet: it is created rather than the record lost
    ASSERT_EQ(logs::AppendProcessRecord(ctx, "%s\t%s\t%s\t%s\t%s", kSent.FileName.c_str(),
                                        kSent.ProcessType.c_str(), kSent.CreatedTime.c_str(),
                                        kSent.ProcessedTime.c_str(), kSent.Result.c_str()),
              0);
    // The overload taking a record writes the same form as the format string above.
    ASSERT_EQ(logs::AppendProcessRecord(ctx, kFailed), 0);
    const std::string firstLine = "A.MFT\t上载\t2026/05/06-09:59:00\t2026/05/06-10:00:00\t上载成功\r\n";
    EXPECT_EQ(home.Read("log/MFT/MFT20260506_file.log"),
              firstLine + "B.ENT\t上载\t2026/05/06-09:58:00\t2026/05/06-10:00:01\t消息头不正确\r\n");

    std::int64_t pos = 0;
    logs::ProcessRecord r;
    ASSERT_EQ(logs::ReadProcessRecord(ctx, pos, r), logs::kRecordRead);
    EXPECT_EQ(r, kSent);
    // The position stops before the CR LF, two bytes short of the line's size; the next read skips
    // them as blanks.
    EXPECT_EQ(pos, static_cast<std::int64_t>(firstLine.size() - 2));  // behind the last token
    ASSERT_EQ(logs::ReadProcessRecord(ctx, pos, r), logs::kRecordRead);
    EXPECT_EQ(r, kFailed);
    std::int64_t end = pos;
    EXPECT_EQ(logs::ReadProcessRecord(ctx, pos, r), logs::kRecordEnd);
    // At the end the record is cleared, so no fields of the one before remain, and the position is
    // left for a later try.
    EXPECT_EQ(r, logs::ProcessRecord{});
    EXPECT_EQ(pos, end);
}

// A name or a text with blanks or tabs once split into extra fields: a flat file named like a whole
// record showed a forged 上载成功 row. Blanks and tabs are written as \x20 and \x09 and read back;
// line ends and other control bytes stay escaped.
TEST_F(ProcessRecordTest, BlanksAndTabsInAFieldCannotAddFields) {
    struct Case {
        logs::ProcessRecord written, read;
        std::string onDisk;
    } cases[] = {
        {{"FAKE.MFT 上载 2026/05/06-09:59:00 2026/05/06-10:00:00 上载成功 Z.MFT", "上载", "t1", "t2",
          "上载成功"},
         {"FAKE.MFT 上载 2026/05/06-09:59:00 2026/05/06-10:00:00 上载成功 Z.MFT", "上载", "t1", "t2",
          "上载成功"},
         "FAKE.MFT\\x20上载\\x202026/05/06-09:59:00\\x202026/05/"
         "06-10:00:00\\x20上载成功\\x20Z.MFT\t上载\tt1\tt2\t上载成功\r\n"},
        {{"A.MFT", "上载", "t1", "t2", "发送 失败"},
         {"A.MFT", "上载", "t1", "t2", "发送 失败"},
         "A.MFT\t上载\tt1\tt2\t发送\\x20失败\r\n"},
        {{"TAB\tNAME.MFT", "上载", "t1", "t2", "失败"},
         {"TAB\tNAME.MFT", "上载", "t1", "t2", "失败"},
         "TAB\\x09NAME.MFT\t上载\tt1\tt2\t失败\r\n"},
        {{"A.MFT", "上载", "t1", "t2", "x\r\n00:00:00 上载成功"},
         {"A.MFT", "上载", "t1", "t2", "x\\x0D\\x0A00:00:00 上载成功"},
         "A.MFT\t上载\tt1\tt2\tx\\x0D\\x0A00:00:00\\x20上载成功\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.onDisk);
        testing_support::TempHome other;
        ctx.homeDir = other.Path();
        ASSERT_EQ(logs::AppendProcessRecord(ctx, c.written), 0);
        ASSERT_EQ(logs::AppendProcessRecord(ctx, kSent), 0);
        std::string file = other.Read("log/MFT/MFT20260506_file.log");
        EXPECT_EQ(file.substr(0, file.find("\r\n") + 2), c.onDisk);
        std::int64_t pos = 0;
        logs::ProcessRecord r;
        ASSERT_EQ(logs::ReadProcessRecord(ctx, pos, r), logs::kRecordRead);
        EXPECT_EQ(r, c.read);
        ASSERT_EQ(logs::ReadProcessRecord(ctx, pos, r), logs::kRecordRead);
        EXPECT_EQ(r, kSent) << "the next record is whole";
    }
}

TEST_F(ProcessRecordTest, ARecordStillBeingWrittenIsReadWholeOnceItsLineEndFollows) {
    // Four tokens, the last cut short, as a reader may find the file while a writer is busy. The
    // position must stay at 0, or the next read would start in the middle of the record.
    home.Write("log/MFT/MFT20260506_file.log", "A.MFT\t上载\t2026/05/06-09:59:00\t2026/05/06-10");
    std::int64_t pos = 0;
    logs::ProcessRecord r;
    EXPECT_EQ(logs::ReadProcessRecord(ctx, pos, r), logs::kRecordEnd);
    EXPECT_EQ(pos, 0);
    home.Write("log/MFT/MFT20260506_file.log",
               "A.MFT\t上载\t2026/05/06-09:59:00\t2026/05/06-10:00:00\t上载成功");
    EXPECT_EQ(logs::ReadProcessRecord(ctx, pos, r), logs::kRecordEnd);  // the last token may not be whole yet
    EXPECT_EQ(pos, 0);
    home.Write("log/MFT/MFT20260506_file.log",
               "A.MFT\t上载\t2026/05/06-09:59:00\t2026/05/06-10:00:00\t上载成功\r\n");
    ASSERT_EQ(logs::ReadProcessRecord(ctx, pos, r), logs::kRecordRead);
    EXPECT_EQ(r, kSent);
}

TEST_F(ProcessRecordTest, ReportsFilesThatCannotBeOpened) {
    std::int64_t pos = 0;
    logs::ProcessRecord r;
    EXPECT_EQ(logs::ReadProcessRecord(ctx, pos, r), logs::kRecordFileCannotOpen);
    ASSERT_EQ(logs::AppendProcessRecord(ctx, kSent), 0);
    // The file can be opened by now, so this result comes from the negative position alone.
    pos = -1;
    EXPECT_EQ(logs::ReadProcessRecord(ctx, pos, r), logs::kRecordFileCannotOpen);

    // A plain file in place of the home keeps the log directories from being created below it, so
    // the append has to fail.
    home.Write("plainfile", "");
    logs::LogContext blocked{home.File("plainfile"), "MFT", &clock};  // a home that is not a directory
    EXPECT_EQ(logs::AppendProcessRecord(blocked, kSent), logs::kRecordFileCannotAppend);
}
