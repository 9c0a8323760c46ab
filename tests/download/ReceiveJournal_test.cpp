#include "download/ReceiveJournal.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "support/TempHome.h"

namespace {

// A crash can leave the journal's last line without its line end, even inside a block. The next
// batch's block must still count as what it is: a batch prepared and then cut short by a crash is
// rolled back, and its messages are not taken for stored.
TEST(ReceiveJournal, ABatchNotedAfterALineCutShortCountsAsItsOwn) {
    const std::string first = download::HexId(std::string(24, 'a'));
    const std::string second = download::HexId(std::string(24, 'b'));
    // where a crash may cut the last line: inside a message's line, inside END, after a whole block
    const std::string cuts[] = {"STORED\r\nM\t" + first.substr(0, 10), "STORED\r\nM\t" + first + "\r\nE",
                                "PREP"};
    for (const std::string& cut : cuts) {
        testing_support::TempHome home;
        platform::CreateDirectories(home.File("log"));
        platform::CreateDirectories(home.File("backup"));
        const std::string path = platform::HomeLayout(home.Path()).ReceiveJournal();
        ASSERT_EQ(platform::WriteWholeFile(path, "STORED\r\nM\t" + first + "\r\nEND\r\n" + cut), 0);

        download::ReceiveJournal journal(home.Path());
        ASSERT_EQ(journal.Load(), 0) << cut;
        ASSERT_TRUE(journal.Stored(first));
        ASSERT_EQ(journal.Prepare({{"PTRCV20261222122100.ENT", 0}}, {second}, {first}), 0);
        ASSERT_EQ(platform::WriteWholeFile(home.File("backup/PTRCV20261222122100.ENT"), "half a receipt"), 0);

        // the cut line is gone, not ended: read again, the journal is whole and nothing is set aside
        download::ReceiveJournal afterCrash(home.Path());
        ASSERT_EQ(afterCrash.Load(), 0) << cut;
        EXPECT_TRUE(afterCrash.SetAsideAs().empty()) << cut;
        EXPECT_FALSE(afterCrash.Stored(second)) << cut;
        EXPECT_TRUE(afterCrash.Stored(first)) << cut;
        ASSERT_EQ(afterCrash.RollBack(home.File("backup/")), 0);
        EXPECT_FALSE(platform::FileExists(home.File("backup/PTRCV20261222122100.ENT"))) << cut;
    }
}

}  // namespace
