// The second section of a file-list row's message box: the chain of the flat file's lines on the day
// of the record, from the evidence index.
#include "console/RecordChain.h"

#include <gtest/gtest.h>

#include "platform/FixedClock.h"
#include "support/TempHome.h"
#include "trace/TraceIndex.h"

namespace {

// Notes sent lines and one receipt in a trace index, then asks for the message box section of a
// file-list record and checks which lines it shows. A line belongs to the record when the file
// name and the day agree, and a receipt is shown under the line it answers. Records that have
// nothing to show give an empty string, without even the heading.
TEST(RecordChain, AnUploadRowShowsTheLinesOfItsDayAndTheirReceipts) {
    testing_support::TempHome home;
    {
        // The inner block ends this index object before RecordChainSection looks into the same
        // home by its path.
        trace::TraceIndex index(home.Path());
        ASSERT_EQ(index.Open(), trace::kTraceOk);
        ASSERT_EQ(
            index.NoteSent({{"A.ENT", 1, "ENT", "ENT101", {"CA1057", "HAWB1"}, "", "2026/12/21-09:00:00"},
                            {"A.ENT", 1, "ENT", "ENT101", {"CA1057", "HAWB7"}, "", "2026/12/22-09:00:00"},
                            {"A.ENT", 2, "ENT", "ENT101", {"CA1057", "HAWB8"}, "", "2026/12/22-09:00:00"}}),
            0);
        ASSERT_EQ(index.NoteReceipts({{"ENT",
                                       "201",
                                       {"CA1057", "HAWB7"},
                                       "20261222090100",
                                       "PTRCV20261222090100.ENT",
                                       1,
                                       "download/PTRCV202612220901000001.ENT"}}),
                  0);
    }
    platform::FixedClock clock;
    clock.SetLocal(2026, 12, 22, 10, 0, 0);
    logs::ProcessRecord record{"A.ENT", logs::kUploadType, "2026/12/22-08:59:00", "2026/12/22-09:00:00",
                               logs::kUploadSuccess};
    std::string section = console::RecordChainSection(home.Path(), record, clock);
    EXPECT_EQ(section.rfind("发送与回执：\n", 0), 0u) << section;
    EXPECT_NE(section.find("A.ENT 第1行 ENT101 [CA1057 / HAWB7]"), std::string::npos) << section;
    EXPECT_NE(section.find("回执 ENT201 20261222090100"), std::string::npos) << section;
    // Sent at 09:00 and seen by a clock at 10:00, the line is one hour old and so still waits for
    // its receipt.
    EXPECT_NE(section.find("A.ENT 第2行 ENT101 [CA1057 / HAWB8] 发送于2026/12/22-09:00:00 —— 等待回执"),
              std::string::npos)
        << section;
    EXPECT_EQ(section.find("HAWB1"), std::string::npos) << "the file of the same name a day before";

    // Only the type changes: name and times still fit the noted lines, so the type alone empties
    // the section.
    record.ProcessType = logs::kDownloadType;
    EXPECT_EQ(console::RecordChainSection(home.Path(), record, clock), "") << "a receipt row has none";
    record = {"B.ENT", logs::kUploadType, "", "2026/12/22-09:00:00", logs::kUploadSuccess};
    EXPECT_EQ(console::RecordChainSection(home.Path(), record, clock), "") << "nothing noted of the file";
}

}  // namespace
