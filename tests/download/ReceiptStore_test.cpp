/*
 * Turns received receipt texts into files and checks names, contents and logs at each stage.
 * Saving appends a receipt to a file in the backup directory named by type and minute; delivery
 * moves that file into the download directory under a longer name that also holds the second and a
 * four-digit millisecond. A save under a new name delivers the file collected before it, and the
 * caller delivers the last one. The leftover tests lay out files by hand as an interrupted pass
 * would leave them, then let a new store finish the work. Expected names depend on the fixture's
 * clock, which the tests set by hand.
 */
#include "download/ReceiptStore.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "ReceiptMessages.h"
#include "download/ReceiptNames.h"
#include "platform/DurableFile.h"
#include "support/RemoveTree.h"
#include "upload/PassFakes.h"

namespace {

using receipt_test::Body;

// A test that leaves the clock alone relies on it standing at 2026-05-06 09:30:00 with millisecond
// 0; expected names such as PTRCV202605060930000000 are built on that.
class ReceiptStoreTest : public ::testing::Test {
  protected:
    // The reference points into the station's own settings, so a test that needs other directories
    // changes a copy and passes that to its store.
    const settings::MessageItem& Item() const { return h.station.Settings.Items[1]; }
    std::string CheckLog() const { return h.home.Read("log/chklog" + h.Today() + ".log"); }
    pass_test::PassHome h;  // the check log is written below its home, wherever the process stands
};

TEST(ReceiptNames, EveryReceiptTypeHasItsPatternAndNoOtherTypeHasOne) {
    // The digits choose the prefix (201 PTRCV, 301 PTAUD, 901 CTRCV) and the three letters become
    // the extension. The two zeros after the minute stand where a final name has its seconds.
    struct Case {
        const char* type;
        const char* name;
    } cases[] = {
        {"ENT201", "PTRCV20260506093000.ENT"}, {"MFT201", "PTRCV20260506093000.MFT"},
        {"TRN201", "PTRCV20260506093000.TRN"}, {"COP201", "PTRCV20260506093000.COP"},
        {"ENT301", "PTAUD20260506093000.ENT"}, {"TRN301", "PTAUD20260506093000.TRN"},
        {"COP301", "PTAUD20260506093000.COP"}, {"ENT901", "CTRCV20260506093000.ENT"},
        {"MFT901", "CTRCV20260506093000.MFT"}, {"TRN901", "CTRCV20260506093000.TRN"},
        {"COP901", "CTRCV20260506093000.COP"},
    };
    // A type without a name shows up as "-" and fails the comparison, instead of an empty optional
    // being read.
    for (const auto& c : cases)
        EXPECT_EQ(download::ReceiptFileName(c.type, "202605060930").value_or("-"), c.name);
    // MFT and 301 both occur in the table, but not together, so the pair must be looked up as a
    // whole. The others differ from a valid type by case, number or length.
    for (auto type : {"MFT301", "ent201", "ENT101", "ENT2010", "", "ENT20"})
        EXPECT_FALSE(download::ReceiptFileName(type, "202605060930")) << type;
    // The closing 00 of the collecting name gives way to second 07 and millisecond 0042, so 14
    // digits become 18; minute and extension stay.
    EXPECT_EQ(download::FinalName("/d/PTRCV20260506093000.ENT", 7, 42), "/d/PTRCV202605060930070042.ENT");
}

TEST(ReceiptNames, OnlyNamesOfFilesBeingCollectedAreReceiptFileNames) {
    for (auto name : {"PTRCV20260506093000.ENT", "PTAUD20260506093000.COP", "CTRCV19991231235900.MFT"})
        EXPECT_TRUE(download::IsReceiptFileName(name)) << name;
    // Besides the commented ones, these miss by a single property: lower-case prefix, 13 digits, a
    // letter among the digits, 15 digits. The digit count is what keeps a final name, with its 18,
    // from being taken for a file still being collected.
    for (auto name : {"PTRCV202605060930000042.ENT",     // a final name
                      "PTRCV20260506093000.ENT.tmp123",  // a copy under way
                      "PTAUD20260506093000.MFT",         // no such type
                      "ptrcv20260506093000.ent", "PTRCV2026050609300.ENT", "PTRCV2026050609X000.ENT",
                      "PTRCV202605060930001.ENT", "", "notes.txt"})
        EXPECT_FALSE(download::IsReceiptFileName(name)) << name;
}

TEST(ReceiptNames, TheSummaryCutsTheKeyNumbersOfEachFamily) {
    // The 15 filler characters move the first number to offset 24 + 15 = 39, where the MFT201
    // summary starts its cut. The ENT and TRN lines cut from 24 and so include the filler: what is
    // checked is the position and width of each cut, not a sensible number.
    std::string data = std::string(15, 'x') + "MAWB00000000000000000000000001" + "  " +
                       "HAWB00000000000000000000000002" + "  ";
    std::string body = Body(data);  // data starts at offset 24
    struct Case {
        const char* type;
        std::string line;
    } cases[] = {
        {"ENT201", "文件名[F]\t总单号[" + body.substr(24, 32) + "]\t分单号[" + body.substr(56, 32) + "]"},
        {"ENT901", "文件名[F]\t总单号[" + body.substr(24, 32) + "]\t分单号[" + body.substr(56, 32) + "]"},
        {"MFT201", "文件名[F]\t总单号[" + body.substr(39, 32) + "]"},
        {"TRN301", "文件名[F]\t总单号[" + body.substr(24, 32) + "]"},
        {"COP301", "文件名[F]\t快件运营单位代码[" + body.substr(24, 10) + "]\t经营单位代码[" +
                       body.substr(34, 10) + "]"},
    };
    for (const auto& c : cases) EXPECT_EQ(download::ReceiptSummary(c.type, "F", body), c.line) << c.type;
    // Five characters end before the first offset, 24, where std::string::substr would throw; a
    // body too short must give empty fields instead.
    EXPECT_EQ(download::ReceiptSummary("ENT201", "F", "short"), "文件名[F]\t总单号[]\t分单号[]");
}

TEST_F(ReceiptStoreTest, ReceiptsOfOneTypeAndMinuteGoIntoOneFileDeliveredAtTheEnd) {
    download::ReceiptStore store(h.station, Item(), h.clock);
    EXPECT_EQ(store.SaveReceipt("ENT201", Body("first")), download::kReceiptStored);
    // Still minute 09:30, so the second receipt is appended to the same file although 59 seconds
    // have passed.
    h.clock.SetLocal(2026, 5, 6, 9, 30, 59);
    EXPECT_EQ(store.SaveReceipt("ENT201", Body("second\nline")), download::kReceiptStored);
    // Each receipt is closed with CR LF, and a bare line feed inside it becomes CR LF too.
    // Body("second") is 24 + 6 = 30 characters long, which is the index of that line feed. The
    // length field keeps 00000011, the size before the line end grew.
    EXPECT_EQ(
        h.home.Read("receipt-backup/PTRCV20260506093000.ENT"),
        Body("first") + "\r\n" + Body("second\nline").replace(Body("second").size(), 1, "\r\n") + "\r\n");
    EXPECT_TRUE(h.FilesOnly("download").empty());

    // The final name mixes two times: the minute 0930 comes from collecting, while 07 and 0042
    // come from the moment of delivery at 09:31:07.
    h.clock.SetLocal(2026, 5, 6, 9, 31, 7, 42);
    EXPECT_TRUE(store.DeliverPending());
    EXPECT_EQ(h.FilesOnly("download"), std::vector<std::string>{"PTRCV202605060930070042.ENT"});
    EXPECT_TRUE(h.Files("receipt-backup").empty());
    EXPECT_EQ(store.Pending(), "");
    std::string final = h.home.File("download/PTRCV202605060930070042.ENT");
    EXPECT_NE(h.DayLog().find("Copyfile from " + h.home.File("receipt-backup/PTRCV20260506093000.ENT") +
                              " to " + final),
              std::string::npos);
    EXPECT_EQ(h.Records(), final + "\t下载\t2026/05/06-09:31:07\t2026/05/06-09:31:07\t下载成功\r\n");
    std::string checkLog = CheckLog();
    // The check log gets its line when a receipt is saved, not when the file is delivered, hence
    // one entry at 093000 and one at 093059.
    EXPECT_NE(checkLog.find("系统时间093000 - 文件名[PTRCV20260506093000.ENT]\t总单号["), std::string::npos);
    EXPECT_NE(checkLog.find("系统时间093059 - "), std::string::npos);
}

TEST_F(ReceiptStoreTest, ANewTypeOrANewMinuteDeliversTheFileCollectedSoFar) {
    download::ReceiptStore store(h.station, Item(), h.clock);
    store.SaveReceipt("ENT201", Body("a"));
    // The type alone changes the name from PTRCV to PTAUD, and that is enough for the save to
    // deliver the ENT201 file first.
    store.SaveReceipt("ENT301", Body("b"));  // same minute, another name
    EXPECT_EQ(h.FilesOnly("download"), std::vector<std::string>{"PTRCV202605060930000000.ENT"});
    EXPECT_EQ(store.Pending(), "PTAUD20260506093000.ENT");
    h.clock.SetLocal(2026, 5, 6, 9, 31, 0, 5);
    // The file of 09:30 is delivered at 09:31:00.005 and so ends in 0930 00 0005; the new receipt
    // opens a file for 0931.
    store.SaveReceipt("ENT301", Body("c"));  // next minute, same type
    EXPECT_EQ(h.FilesOnly("download"),
              (std::vector<std::string>{"PTAUD202605060930000005.ENT", "PTRCV202605060930000000.ENT"}));
    EXPECT_EQ(store.Pending(), "PTAUD20260506093100.ENT");
    // A type without a name has to be refused before the pending file is looked at, or an unknown
    // message would cut short the file being collected.
    EXPECT_EQ(store.SaveReceipt("MFT301", Body("d")), download::kReceiptUnknownType);
    EXPECT_EQ(store.Pending(), "PTAUD20260506093100.ENT") << "untouched by a type without a name";
    EXPECT_NE(h.DayLog().find("ERR: 无效的回执文件名。"), std::string::npos);
}

TEST_F(ReceiptStoreTest, TwoDeliveriesInTheSameMillisecondGetTwoNames) {
    // the millisecond counts on, round within its four digits
    h.clock.SetLocal(2026, 5, 6, 9, 30, 5, 9999);
    download::ReceiptStore store(h.station, Item(), h.clock);
    store.SaveReceipt("TRN201", Body("first"));
    store.DeliverPending();
    store.SaveReceipt("TRN201", Body("second"));
    store.DeliverPending();
    store.SaveReceipt("TRN201", Body("third"));
    store.DeliverPending();
    // The first delivery takes 9999. The second finds it taken and wraps to 0000, leaving second
    // 05 as it is; the third passes over 9999 and 0000 and gets 0001.
    EXPECT_EQ(h.FilesOnly("download"),
              (std::vector<std::string>{"PTRCV202605060930050000.TRN", "PTRCV202605060930050001.TRN",
                                        "PTRCV202605060930059999.TRN"}));
    // Contents are compared as well as names, since a later delivery replacing an earlier file
    // would lose receipts.
    EXPECT_EQ(h.home.Read("download/PTRCV202605060930059999.TRN"), Body("first") + "\r\n");
    EXPECT_EQ(h.home.Read("download/PTRCV202605060930050001.TRN"), Body("third") + "\r\n");
}

TEST_F(ReceiptStoreTest, ABackupFileThatCannotBeOpenedIsReportedAndNoDeliveryOfItIsRecorded) {
    settings::MessageItem item = Item();
    // This directory does not exist yet, and the store is expected to report that and not to
    // create it.
    item.BackupDir = h.home.File("no-backup/");
    download::ReceiptStore store(h.station, item, h.clock);
    EXPECT_EQ(store.SaveReceipt("COP201", Body("x")), download::kReceiptNotStored);
    EXPECT_NE(h.DayLog().find("ERR: open rcv_file error,filename = PTRCV20260506093000.COP!"),
              std::string::npos);
    // The name stays pending even though its file could not be opened, so the delivery below has
    // to cope with a pending name that has no file.
    EXPECT_EQ(store.Pending(), "PTRCV20260506093000.COP");
    EXPECT_EQ(CheckLog(), "") << "no summary of a receipt not stored";
    EXPECT_TRUE(store.DeliverPending()) << "nothing to deliver is no failure";
    EXPECT_EQ(h.DayLog().find("ERR: error copyfile from"), std::string::npos);
    EXPECT_EQ(h.Records(), "") << "no failed delivery of a file that never existed";
    EXPECT_EQ(store.DeliveryFailures(), 0);

    // a file that exists and cannot be delivered is recorded as a failed move
    platform::CreateDirectories(h.home.File("no-backup"));
    // The copy keeps the backup directory, which now exists, and only the download directory is
    // missing; saving therefore works and the move fails.
    settings::MessageItem blocked = item;
    blocked.UpdownloadPath = h.home.File("no-download/");
    download::ReceiptStore second(h.station, blocked, h.clock);
    EXPECT_EQ(second.SaveReceipt("COP201", Body("x")), download::kReceiptStored);
    EXPECT_FALSE(second.DeliverPending());
    // The failure is recorded under the collecting name, without the seconds and milliseconds of a
    // final one.
    EXPECT_NE(h.Records().find("PTRCV20260506093000.COP\t下载\t2026/05/06-09:30:00\t2026/05/"
                               "06-09:30:00\t从备份目录转移到下载目录失败\r\n"),
              std::string::npos)
        << h.Records();
    EXPECT_EQ(second.DeliveryFailures(), 1);
}

// What a killed pass leaves: a receipt file linked into download/ but not yet removed from the backup
// directory is not delivered a second time, and temporary copies of an earlier version go.
TEST_F(ReceiptStoreTest, LeftoversAlreadyDeliveredAreOnlyRemovedAndTemporariesGo) {
    h.home.Write("receipt-backup/PTRCV20260506092800.ENT", Body("delivered") + "\r\n");
    h.home.Write("receipt-backup/PTRCV20260506092900.ENT", Body("waiting") + "\r\n");
    const std::string twin = h.home.File("download/PTRCV202605060928000017.ENT");
    // A hard link makes both names one file, so the store can tell a delivered receipt from one
    // that merely has equal bytes.
    ASSERT_EQ(platform::LinkFileDurably(h.home.File("receipt-backup/PTRCV20260506092800.ENT"), twin), 0);
    h.home.Write("download/.PTRCV202605060927000003.ENT.tmp4711", "half a cop");
    // Hidden but not of the form of a temporary receipt copy, so the clean-up must leave it alone.
    h.home.Write("download/.hidden-by-someone-else", "kept");

    download::ReceiptStore store(h.station, Item(), h.clock);
    // The file already delivered counts too: one is only removed from the backup, the other is
    // moved.
    EXPECT_EQ(store.DeliverLeftovers(), 2);
    EXPECT_EQ(h.FilesOnly("download"),
              (std::vector<std::string>{".hidden-by-someone-else", "PTRCV202605060928000017.ENT",
                                        "PTRCV202605060929000000.ENT"}));
    EXPECT_EQ(h.home.Read("download/PTRCV202605060929000000.ENT"), Body("waiting") + "\r\n");
    EXPECT_TRUE(h.Files("receipt-backup").empty());
    // Back to a single link: the backup name is gone and the delivered file itself was left in
    // place.
    EXPECT_EQ(platform::LinkCount(twin), 1u);
    EXPECT_NE(h.DayLog().find("已交付为" + twin), std::string::npos);
    EXPECT_NE(h.Records().find(twin + "\t下载\t"), std::string::npos) << "the delivery is recorded";
}

// What a pass killed inside a delivery leaves in the staging directory: each state is completed by
// the next pass with the receipts delivered once, and nothing partial is ever under a receipt's name.
TEST_F(ReceiptStoreTest, ADeliveryAKillCutShortIsCompletedOnceFromWhatItStaged) {
    // Second 15 and millisecond 0042 differ from the clock's 00 and 0000, so a file found under
    // this name was completed from the staged one and not delivered afresh.
    const std::string name = "PTRCV20260506092800.ENT", final = "PTRCV202605060928150042.ENT";
    const std::string kept = Body("staged") + "\r\n", later = Body("collected later") + "\r\n";
    // Linked is the same file under two names, SameBytes a separate file with equal content, Later
    // a file with other content under the same collecting name.
    enum class Backup { Linked, SameBytes, Gone, Later };
    // With a plain staged name, a backup of equal bytes is the source of the copy and is delivered
    // once. With ".new" the staged file came from elsewhere, so equal bytes still mean two
    // deliveries. A ".part" file is dropped, and its receipts arrive only if the backup still
    // holds them.
    struct Case {
        const char* state;
        Backup backup;
        bool part;  // only a copy under way is staged
        std::vector<std::string> delivered;
        const char* staging = "";  // how the staged file ends
    } cases[] = {
        {"linked into the staging directory, backup not removed", Backup::Linked, false, {kept}},
        {"copied whole, backup not removed", Backup::SameBytes, false, {kept}},
        {"backup removed, not yet renamed in", Backup::Gone, false, {kept}},
        {"a later file collected under the name since", Backup::Later, false, {kept, later}},
        {"copy cut short", Backup::SameBytes, true, {kept}},
        // a stored batch's file written staged, and the batch's last file, collected under the same
        // name with the same bytes: two files, both delivered
        {"written staged by a stored batch, not yet renamed in",
         Backup::SameBytes,
         false,
         {kept, kept},
         ".new"},
        {"written staged, not yet renamed to its staged name", Backup::Gone, true, {}, ".new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // All cases share one home, so both directories are emptied to keep one state from leaking
        // into the next.
        testing_support::RemoveTree(h.home.File("download"));
        testing_support::RemoveTree(h.home.File("receipt-backup"));
        platform::CreateDirectories(h.home.File("download/.delivering"));
        platform::CreateDirectories(h.home.File("receipt-backup"));
        const std::string backup = h.home.File("receipt-backup/" + name);
        // The suffixes add up: the last case stages the final name followed by ".new.part".
        const std::string staged =
            h.home.File("download/.delivering/" + final + c.staging + (c.part ? ".part" : ""));
        // The backup has to be written before the staged file, because the Linked case links to
        // it.
        if (c.backup != Backup::Gone)
            h.home.Write("receipt-backup/" + name, c.backup == Backup::Later ? later : kept);
        if (c.backup == Backup::Linked)
            ASSERT_EQ(platform::LinkFileDurably(backup, staged), 0);
        else
            h.home.Write("download/.delivering/" + final + c.staging + (c.part ? ".part" : ""),
                         c.part ? "half" : kept);

        download::ReceiptStore store(h.station, Item(), h.clock);
        store.DeliverLeftovers();
        std::vector<std::string> delivered;
        for (const auto& f : h.FilesOnly("download")) delivered.push_back(h.home.Read("download/" + f));
        // Files delivered afresh are named by the clock, so contents are compared without regard
        // to order. Duplicates still count: one copy of the kept text does not equal two.
        std::sort(delivered.begin(), delivered.end());
        std::vector<std::string> expected = c.delivered;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(delivered, expected) << h.DayLog();
        EXPECT_TRUE(h.Files("download/.delivering").empty());
        EXPECT_TRUE(h.Files("receipt-backup").empty());
        // After a cut-short copy the backup is delivered under a new name from the clock, so this
        // name is expected only where a whole file was staged.
        if (!c.part) EXPECT_TRUE(platform::FileExists(h.home.File("download/" + final)));
        EXPECT_EQ(h.FilesOnly("download").size(), c.delivered.size());
    }
}

#ifndef _WIN32
TEST_F(ReceiptStoreTest, OnlyRegularFilesWithReceiptsInThemAreDeliveredFromTheBackup) {
    // If the link below were followed, this text would land in the download directory under a
    // receipt's name.
    h.home.Write("secret", "not a receipt");
    ASSERT_EQ(::symlink(h.home.File("secret").c_str(),
                        h.home.File("receipt-backup/PTRCV20260506092800.ENT").c_str()),
              0);
    h.home.Write("receipt-backup/PTRCV20260506092900.ENT", "");  // made by a batch that never wrote
    h.home.Write("receipt-backup/PTRCV20260506092700.ENT", Body("fine") + "\r\n");
    download::ReceiptStore store(h.station, Item(), h.clock);
    // Only the 09:27 file counts; neither the link nor the removed empty file is a delivery.
    EXPECT_EQ(store.DeliverLeftovers(), 1);
    EXPECT_EQ(h.FilesOnly("download"), std::vector<std::string>{"PTRCV202605060927000000.ENT"});
    EXPECT_EQ(h.Files("receipt-backup"), std::vector<std::string>{"PTRCV20260506092800.ENT"})
        << "the link stays for the operator to see; the empty file goes";
    EXPECT_NE(h.DayLog().find("不是普通文件"), std::string::npos);
    EXPECT_EQ(h.Records().find("PTRCV20260506092900"), std::string::npos) << "an empty file is not delivered";
}

// A download directory on a file system of its own (here /dev/shm, a tmpfs, where the home is elsewhere):
// the file is copied whole into the staging directory on that file system and renamed in from there.
TEST_F(ReceiptStoreTest, ADownloadDirectoryOnAnotherFileSystemGetsAWholeCopy) {
    struct stat shm {
    }, home{};
    // Hard links and renames do not work across file systems, so the copying path is reached only
    // when the two device numbers differ; otherwise the test would pass without exercising it.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(h.home.Path().c_str(), &home) != 0 ||
        shm.st_dev == home.st_dev)
        GTEST_SKIP() << "no file system beside the home's at /dev/shm";
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/dev/shm/receipt-delivery-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string other = std::string(pattern) + "/";
    settings::MessageItem item = Item();
    item.UpdownloadPath = other;
    download::ReceiptStore store(h.station, item, h.clock);
    ASSERT_EQ(store.SaveReceipt("ENT201", Body("across")), download::kReceiptStored);
    EXPECT_TRUE(store.DeliverPending());
    std::string delivered;
    EXPECT_EQ(platform::ReadWholeFile(other + "PTRCV202605060930000000.ENT", delivered), 0);
    EXPECT_EQ(delivered, Body("across") + "\r\n");
    EXPECT_TRUE(h.Files("receipt-backup").empty());
    std::vector<platform::FileInfo> staged;
    platform::FindFiles(other + ".delivering/", "*", staged);
    EXPECT_TRUE(staged.empty());
    // Falling back from a link to a copy is an ordinary course and must not be logged as an error.
    EXPECT_EQ(h.DayLog().find("ERR"), std::string::npos) << h.DayLog();
    // This directory lies outside the temporary home, so the test has to remove it itself.
    testing_support::RemoveTree(pattern);
}
#endif

}  // namespace
