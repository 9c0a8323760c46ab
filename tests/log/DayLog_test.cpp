/*
 * Tests reading a day log the way a console follows it. FileEndPosition gives the place to start
 * from, and each ReadDayLogLine returns one line or piece and moves the position behind the bytes
 * it used. The caller keeps that position between calls, so entries appended later are found by
 * simply calling again.
 */
#include "log/DayLog.h"

#include <gtest/gtest.h>

#include "log/HVLog.h"
#include "platform/FixedClock.h"
#include "support/TempHome.h"

namespace {

class DayLogTest : public ::testing::Test {
  protected:
    DayLogTest() {
        clock.SetLocal(2026, 5, 6, 8, 30, 0);
        ctx = logs::LogContext{home.Path(), "ENT", &clock};
    }
    ~DayLogTest() override { logs::HVLogConfigure("", platform::DefaultClock()); }
    testing_support::TempHome home;
    platform::FixedClock clock;
    logs::LogContext ctx;
};

}  // namespace

TEST_F(DayLogTest, FollowsTheLoggerFromTheEndOfTheFile) {
    logs::HVLogConfigure(home.Dir(), clock);
    HVLog("ENT", "written before the console looked");
    // A value no file end can have, so the check below proves that it was set.
    std::int64_t pos = -5;
    ASSERT_EQ(logs::FileEndPosition(pos, logs::DayLogPath(ctx)), 0);
    EXPECT_EQ(pos, static_cast<std::int64_t>(home.Read("log/ENT/ENT20260506.log").size()));

    HVLog("ENT", "上载成功 %s", "A.ENT");
    HVLog("ENT", "second");
    std::string line;
    ASSERT_EQ(logs::ReadDayLogLine(ctx, pos, line, 1025), logs::kDayLogLineRead);
    EXPECT_EQ(line, "08:30:00 上载成功 A.ENT\n");
    ASSERT_EQ(logs::ReadDayLogLine(ctx, pos, line, 1025), logs::kDayLogLineRead);
    EXPECT_EQ(line, "08:30:00 second\n");
    EXPECT_EQ(logs::ReadDayLogLine(ctx, pos, line, 1025), logs::kDayLogNothingLeft);
    // With nothing left the line is emptied but the position stays at the end, ready for the next
    // entry.
    EXPECT_EQ(line, "");
    EXPECT_EQ(pos, static_cast<std::int64_t>(home.Read("log/ENT/ENT20260506.log").size()));
}

TEST_F(DayLogTest, ReturnsALongLineInPiecesAndTakesLfLineEndsToo) {
    home.Write("log/ENT/ENT20260506.log", "abcdefg\r\nxy\nz");
    struct Step {
        const char* line;
        std::int64_t pos;
    };
    // A limit of 5 gives at most four characters. "efg" with its CR LF takes five bytes, 4 to 9,
    // yet fits because the line end comes back as a single LF. The last line needs no line end.
    const Step steps[] = {{"abcd", 4}, {"efg\n", 9}, {"xy\n", 12}, {"z", 13}};
    std::int64_t pos = 0;
    std::string line;
    for (const Step& s : steps) {
        ASSERT_EQ(logs::ReadDayLogLine(ctx, pos, line, 5), logs::kDayLogLineRead) << s.line;
        EXPECT_EQ(line, s.line);
        EXPECT_EQ(pos, s.pos);
    }
    EXPECT_EQ(logs::ReadDayLogLine(ctx, pos, line, 5), logs::kDayLogNothingLeft);
}

TEST_F(DayLogTest, ReportsMissingFilesAndBadPositions) {
    std::int64_t pos = 0;
    std::string line;
    EXPECT_EQ(logs::ReadDayLogLine(ctx, pos, line, 1025), logs::kDayLogCannotRead);
    pos = 77;
    EXPECT_EQ(logs::FileEndPosition(pos, logs::DayLogPath(ctx)), -1);
    EXPECT_EQ(pos, 0);  // the console then starts a file created later from its first line

    home.Write("log/ENT/ENT20260506.log", "x\n");
    // The file exists now, so it is the negative position that is refused.
    pos = -1;
    EXPECT_EQ(logs::ReadDayLogLine(ctx, pos, line, 1025), logs::kDayLogCannotRead);
}
