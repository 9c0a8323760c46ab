#include "upload/SentJournal.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/FileStatus.h"
#include "support/TempHome.h"

namespace {

class SentJournalTest : public ::testing::Test {
  protected:
    // The note of what was sent of the file at `rel` now: its first `bytes` bytes, `lines` lines.
    upload::SentPart PartOf(const std::string& rel, std::uint64_t bytes, int lines, bool whole = false) {
        platform::FileStatus st;
        // EXPECT and not ASSERT, because a fatal gtest check returns without a value and cannot
        // stand in a function that returns one.
        EXPECT_EQ(platform::StatNoFollow(home.File(rel), st), 0);
        std::string content = home.Read(rel).substr(0, bytes);
        return {home.File(rel),
                st.id,
                bytes,
                lines,
                upload::PrefixHash(upload::kPrefixHashStart, content),
                whole,
                "2026/05/06-09:30:00"};
    }
    std::optional<upload::SentPart> SentNow(const upload::SentJournal& j, const std::string& rel) {
        platform::FileStatus st;
        EXPECT_EQ(platform::StatNoFollow(home.File(rel), st), 0);
        return j.Sent(home.File(rel), st);
    }

    testing_support::TempHome home;
};

TEST_F(SentJournalTest, ANoteReadsBackByTheFilesIdentityAndTheLatestNoteWins) {
    home.Write("upload/a.mft", "one\r\ntwo\r\nthree\r\n");
    upload::SentJournal j(home.Path());
    ASSERT_EQ(j.Load(), 0) << "no journal yet is an empty one";
    EXPECT_FALSE(SentNow(j, "upload/a.mft"));
    // Two notes for one path: 5 bytes is "one\r\n", 10 bytes is "one\r\ntwo\r\n". The later one
    // must be the one read back.
    ASSERT_EQ(j.Record(PartOf("upload/a.mft", 5, 1)), 0);
    ASSERT_EQ(j.Record(PartOf("upload/a.mft", 10, 2)), 0);

    upload::SentJournal again(home.Path());
    ASSERT_EQ(again.Load(), 0);
    std::optional<upload::SentPart> p = SentNow(again, "upload/a.mft");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->bytes, 10u);
    EXPECT_EQ(p->lines, 2);
    EXPECT_FALSE(p->whole);
    EXPECT_EQ(p->hash, upload::PrefixHash(upload::kPrefixHashStart, "one\r\ntwo\r\n"));
    EXPECT_EQ(p->sentAt, "2026/05/06-09:30:00");

    // appended to: the same file, the note still holds
    home.Write("upload/a.mft", "one\r\ntwo\r\nthree\r\nfour\r\n");
    // The file grows from 17 to 23 bytes here, so a note that names an identity must not depend on
    // the size.
    EXPECT_TRUE(SentNow(again, "upload/a.mft"));
    EXPECT_EQ(again.DropStale(), 0);

    ASSERT_EQ(again.Forget(home.File("upload/a.mft")), 0);
    upload::SentJournal third(home.Path());
    ASSERT_EQ(third.Load(), 0);
    EXPECT_FALSE(SentNow(third, "upload/a.mft"));
}

TEST_F(SentJournalTest, AFileReplacedUnderTheSameNameIsNotTakenForTheOneNotedAndItsNoteIsStale) {
    home.Write("upload/a.mft", "one\r\ntwo\r\n");
    home.Write("upload/b.mft", "one\r\n");
    upload::SentJournal j(home.Path());
    ASSERT_EQ(j.Record(PartOf("upload/a.mft", 5, 1)), 0);
    ASSERT_EQ(j.Record(PartOf("upload/b.mft", 5, 1, true)), 0);
    // a new a.mft renamed over the old one; b.mft gone
    home.Write("upload/new.tmp", "one\r\ntwo\r\n");
    // The new file was written while the old a.mft still existed, so the two cannot share an
    // inode. Their contents are equal, which leaves only the identity to tell them apart.
    ASSERT_EQ(platform::MoveFile(home.File("upload/new.tmp"), home.File("upload/a.mft"), true), 0);
    ASSERT_EQ(platform::RemoveFile(home.File("upload/b.mft")), 0);

    EXPECT_FALSE(SentNow(j, "upload/a.mft")) << "another inode under the same name";
    // Counts both notes: a.mft is now another file, and b.mft is gone, though it was noted as sent
    // whole.
    EXPECT_EQ(j.DropStale(), 2);
    EXPECT_EQ(home.Read("log/upload-sent.log"), "");
}

// A note of the earlier form names a file by its size and write time alone: it never lets a line be
// skipped. A line a crash cut short at the end is passed over; a path no line could hold is refused.
TEST_F(SentJournalTest, TheEarlierFormSkipsNothingACutLineIsPassedOverAndAnUnreadablePathRefused) {
    home.Write("upload/old.mft", "0123456789");
    platform::FileStatus st;
    ASSERT_EQ(platform::StatNoFollow(home.File("upload/old.mft"), st), 0);
    const std::string journal = home.File("upload/old.mft") + "\t10\t" +
                                std::to_string(static_cast<long long>(st.WriteTime())) +
                                "\t2026/05/06-09:00:00\r\n" + home.File("upload/cut.mft") + "\t1\t2";
    home.Write("log/upload-sent.log", journal);
    upload::SentJournal j(home.Path());
    upload::SentJournal::Damage damage;
    ASSERT_EQ(j.Load("20260506093000", &damage), 0);
    EXPECT_FALSE(j.Sent(home.File("upload/old.mft"), st)) << "sent again from its first line";
    EXPECT_EQ(damage.oldForm, 1);
    EXPECT_EQ(damage.unreadable, 0) << "the cut line is what a crash leaves, not damage";
    EXPECT_EQ(home.Read("log/upload-sent.log"), journal) << "not set aside";

    // the next note starts a line of its own after the cut one
    home.Write("upload/next.mft", "line\r\n");
    ASSERT_EQ(j.Record(PartOf("upload/next.mft", 6, 1)), 0);
    upload::SentJournal again(home.Path());
    ASSERT_EQ(again.Load(), 0);
    std::optional<upload::SentPart> next = SentNow(again, "upload/next.mft");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->bytes, 6u);
    EXPECT_FALSE(again.Sent(home.File("upload/old.mft"), st)) << "the old-form note still skips nothing";

    for (std::string bad : {"upload/a\tb.mft", "upload/a\nb.mft"}) {
        upload::SentPart part;
        part.path = home.File(bad);
        EXPECT_EQ(j.Record(part), EINVAL) << bad;
    }
}

// A journal with lines that are no note was damaged or edited: it is kept aside as it was, and
// written anew with the notes that could be read, which still hold.
TEST_F(SentJournalTest, ADamagedJournalIsSetAsideAndItsGoodNotesKept) {
    home.Write("upload/a.mft", "one\r\ntwo\r\n");
    upload::SentJournal j(home.Path());
    ASSERT_EQ(j.Record(PartOf("upload/a.mft", 5, 1)), 0);
    const std::string damaged = home.Read("log/upload-sent.log") + "PREPARED\tF 2 ../../victim.txt\r\n";
    home.Write("log/upload-sent.log", damaged);

    upload::SentJournal again(home.Path());
    upload::SentJournal::Damage damage;
    ASSERT_EQ(again.Load("20260506093000", &damage), 0);
    EXPECT_EQ(damage.unreadable, 1);
    EXPECT_EQ(damage.setAsideAs, home.File("log/upload-sent.log.bad-20260506093000"));
    EXPECT_EQ(damage.setAsideError, 0);
    EXPECT_EQ(home.Read("log/upload-sent.log.bad-20260506093000"), damaged);
    ASSERT_TRUE(SentNow(again, "upload/a.mft"));
    EXPECT_EQ(SentNow(again, "upload/a.mft")->lines, 1);
    EXPECT_EQ(home.Read("log/upload-sent.log").find("PREPARED"), std::string::npos);
}

// Only a file directly inside an upload directory can be one the pass sent.
TEST_F(SentJournalTest, NotesOfPathsOutsideTheUploadDirectoriesAreRefused) {
    home.Write("upload/a.mft", "one\r\n");
    const std::string up = home.File("upload/");
    std::vector<std::string> notes;
    for (std::string path :
         {up + "a.mft", up + "../victim.txt", up + "sub/a.mft", home.File("elsewhere.mft"), up + ".."}) {
        upload::SentPart p = PartOf("upload/a.mft", 5, 1);
        p.path = path;
        notes.push_back(upload::SentJournal::NoteText(p));
    }
    upload::SentJournal j(home.Path());
    j.Adopt(notes);
    EXPECT_EQ(j.KeepOnlyInside({home.File("other/"), up}),
              (std::vector<std::string>{up + "../victim.txt", up + "sub/a.mft", home.File("elsewhere.mft"),
                                        up + ".."}));
    EXPECT_TRUE(j.Holds(up + "a.mft"));
    EXPECT_TRUE(SentNow(j, "upload/a.mft"));
}

}  // namespace
