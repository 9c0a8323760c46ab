// The console's feeds without a window: only what was appended since the last look, the counters by
// process type and result, and the switch to a new day's files.
#include "console/ConsoleFeeds.h"

#include <gtest/gtest.h>

#include "log/HVLog.h"
#include "platform/FixedClock.h"
#include "support/TempHome.h"

namespace {

// Writes log lines and process records into a temporary home through the logging functions and
// reads them back through ConsoleFeeds. FeedsHome ties the two sides together: writer and reader
// share one home and one fixed clock, which decides the day's file and the times in the lines. The
// first look of a feed only sets where reading starts, so each test makes one before it writes
// what it expects to get back.
struct FeedsHome {
    testing_support::TempHome home;
    platform::FixedClock clock;
    logs::LogContext ctx;
    FeedsHome() {
        clock.SetLocal(2026, 5, 6, 9, 0, 0);
        ctx = logs::LogContext{home.Dir(), "MFT", &clock};
        // HVLog is passed neither a home nor a clock, so this call has to come before the first
        // line is logged.
        logs::HVLogConfigure(home.Dir(), clock);
    }
    void Record(const std::string& name, const std::string& type, const std::string& result) {
        logs::AppendProcessRecord(
            ctx, logs::ProcessRecord{name, type, "2026/05/06-08:59:00", "2026/05/06-09:00:00", result});
    }
};

TEST(ConsoleFeeds, FirstLookStartsAtTheEndThenReadsOnlyWhatWasAppended) {
    FeedsHome h;
    HVLog("MFT", "before");
    h.Record("OLD.MFT", logs::kUploadType, logs::kUploadSuccess);
    console::ConsoleFeeds feeds;
    EXPECT_TRUE(feeds.ReadNewLogLines(h.ctx).empty());
    EXPECT_TRUE(feeds.ReadNewRecords(h.ctx).empty());

    HVLog("MFT", "first");
    HVLog("MFT", "second");
    EXPECT_EQ(feeds.ReadNewLogLines(h.ctx), (std::vector<std::string>{"09:00:00 first", "09:00:00 second"}));
    EXPECT_TRUE(feeds.ReadNewLogLines(h.ctx).empty());
}

TEST(ConsoleFeeds, CountsUploadsAndDownloadsBySuccessTextAndPassesOthersUncounted) {
    FeedsHome h;
    console::ConsoleFeeds feeds;
    // Sets the starting point while the home has no records yet, so all four written below count
    // as new.
    feeds.ReadNewRecords(h.ctx);
    h.Record("A.MFT", logs::kUploadType, logs::kUploadSuccess);
    h.Record("B.MFT", logs::kUploadType, "消息头不正确");
    h.Record("PTRCV1", logs::kDownloadType, logs::kDownloadSuccess);
    h.Record("X", "其他", "whatever");
    auto records = feeds.ReadNewRecords(h.ctx);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].FileName, "X");
    // A and B are the two uploads, and B's result is not the success text, so 2 splits into 1
    // success and 1 failure. X is neither upload nor download: it is returned among the records
    // but adds to no counter.
    EXPECT_EQ(feeds.Upload().total, 2);
    EXPECT_EQ(feeds.Upload().success, 1);
    EXPECT_EQ(feeds.Upload().failure, 1);
    EXPECT_EQ(feeds.Download().total, 1);
    EXPECT_EQ(feeds.Download().success, 1);
}

TEST(ConsoleFeeds, ANewDaysFileIsFollowedFromItsStart) {
    FeedsHome h;
    console::ConsoleFeeds feeds;
    feeds.ReadNewLogLines(h.ctx);
    // The log context points to this same clock, so moving it changes the day for the reader and
    // the writer at once.
    h.clock.SetLocal(2026, 5, 7, 0, 0, 1);
    EXPECT_TRUE(feeds.ReadNewLogLines(h.ctx).empty());  // the new day's file does not exist yet
    HVLog("MFT", "after midnight");
    // The line was already in the file when the feed first met it. It is still returned, since a
    // new day's file is read from its start and not from its end.
    EXPECT_EQ(feeds.ReadNewLogLines(h.ctx), (std::vector<std::string>{"00:00:01 after midnight"}));
}

}  // namespace
