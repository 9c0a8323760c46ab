#include "download/ReceiveJournal.h"

#include <gtest/gtest.h>

#include <string>

#include "download/ReceiptDelivery.h"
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
        ASSERT_EQ(afterCrash.RollBack(home.File("backup/"), home.File("download/.delivering/")), 0);
        EXPECT_FALSE(platform::FileExists(home.File("backup/PTRCV20261222122100.ENT"))) << cut;
    }
}

// Files a batch writes whole into the staging directory: a crash before the batch is stored removes
// them (whole or cut short), one after it leaves them for delivery; a staged name that is no receipt
// file's final name (a path out of the staging directory) makes the journal damaged, and nothing is
// removed by it.
TEST(ReceiveJournal, FilesStagedByABatchGoOnlyWhenTheBatchWasNotStored) {
    const std::string finalName = "PTRCV202701040340120345.ENT", id = download::HexId(std::string(24, 'c'));
    struct Case {
        const char* what;
        bool stored;
        std::string stagedEntry;
        bool removed, damaged;
    } cases[] = {
        {"prepared", false, finalName, true, false},
        {"stored", true, finalName, false, false},
        {"a path", false, "../" + finalName, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempHome home;
        platform::CreateDirectories(home.File("log"));
        platform::CreateDirectories(home.File("backup"));
        platform::CreateDirectories(home.File("download/.delivering"));
        const std::string staging = home.File("download/.delivering/");
        for (std::string_view suffix : {download::kStagedSuffix, download::kPartSuffix})
            ASSERT_EQ(platform::WriteWholeFile(staging + finalName + std::string(suffix), "receipt\r\n"), 0);
        ASSERT_EQ(platform::WriteWholeFile(home.File("download/" + finalName + ".new"), "outside\r\n"), 0);
        std::string block = std::string(c.stored ? "STORED" : "PREPARED") + "\r\nS\t" + c.stagedEntry +
                            "\r\nM\t" + id + "\r\nEND\r\n";
        ASSERT_EQ(platform::WriteWholeFile(platform::HomeLayout(home.Path()).ReceiveJournal(), block), 0);

        download::ReceiveJournal journal(home.Path());
        EXPECT_EQ(journal.Load(), c.damaged ? download::kJournalDamaged : 0);
        ASSERT_EQ(journal.RollBack(home.File("backup/"), staging), 0);
        EXPECT_EQ(platform::FileExists(staging + finalName + ".new"), !c.removed);
        EXPECT_EQ(platform::FileExists(staging + finalName + ".part"), !c.removed);
        EXPECT_TRUE(platform::FileExists(home.File("download/" + finalName + ".new")));
        EXPECT_EQ(journal.Stored(id), c.stored);
    }
}

}  // namespace
