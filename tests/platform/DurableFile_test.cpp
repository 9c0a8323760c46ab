// Writes that must hold once they returned: the receive side stores a receipt with them before it takes
// the receipt off its queue.
#include "platform/DurableFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "platform/FileSystem.h"
#include "support/TempHome.h"

namespace {

using testing_support::TempHome;

TEST(DurableFile, AppendCreatesThenAddsToTheEnd) {
    TempHome home;
    EXPECT_EQ(platform::AppendToFileDurably(home.File("r.ent"), "first\r\n"), 0);
    EXPECT_EQ(platform::AppendToFileDurably(home.File("r.ent"), "second\r\n"), 0);
    EXPECT_EQ(home.Read("r.ent"), "first\r\nsecond\r\n");
    EXPECT_EQ(platform::AppendToFileDurably(home.File("missing/r.ent"), "x"), ENOENT);
    EXPECT_FALSE(home.Exists("missing/r.ent"));
}

#ifndef _WIN32
// A link planted under a receipt file's or a log's name must not carry the append elsewhere.
TEST(DurableFile, AppendsNeverFollowALinkUnderTheName) {
    TempHome home;
    home.Write("target", "kept");
    ASSERT_EQ(::symlink(home.File("target").c_str(), home.File("r.ent").c_str()), 0);
    EXPECT_EQ(platform::AppendToFileDurably(home.File("r.ent"), "x"), ELOOP);
    EXPECT_EQ(platform::AppendToFile(home.File("r.ent"), "x"), ELOOP);
    EXPECT_EQ(home.Read("target"), "kept");
}
#endif

TEST(DurableFile, CreateRefusesATakenNameAndLeavesItAlone) {
    TempHome home;
    // The length 9 is needed because the text holds a null byte; without it the string would end
    // after "raw".
    EXPECT_EQ(platform::CreateFileDurably(home.File("q1.msg"), std::string("raw\0bytes", 9)), 0);
    EXPECT_EQ(home.Read("q1.msg"), std::string("raw\0bytes", 9));
    EXPECT_EQ(platform::CreateFileDurably(home.File("q1.msg"), "other"), EEXIST);
    EXPECT_EQ(home.Read("q1.msg"), std::string("raw\0bytes", 9));
    EXPECT_EQ(platform::CreateFileDurably(home.File("none/q2.msg"), "x"), ENOENT);
}

TEST(DurableFile, MovesAndLinksNeverReplaceATakenName) {
    TempHome home;
    home.Write("up/a.mft", "lines");
    home.Write("backup/a.mft", "older");
    EXPECT_EQ(platform::CreateDirectoryDurably(home.File("backup/20261222/")), 0);
    // Creating a directory that exists counts as success, with or without the trailing slash, so
    // callers can repeat it.
    EXPECT_EQ(platform::CreateDirectoryDurably(home.File("backup/20261222")), 0) << "there already";
    EXPECT_EQ(platform::MoveFileDurably(home.File("up/a.mft"), home.File("backup/a.mft")), EEXIST);
    EXPECT_EQ(home.Read("backup/a.mft"), "older");
    // The same move succeeds once the target name is free, which shows that the refusal above left
    // the source in place.
    EXPECT_EQ(platform::MoveFileDurably(home.File("up/a.mft"), home.File("backup/20261222/a.mft")), 0);
    EXPECT_FALSE(home.Exists("up/a.mft"));
    EXPECT_EQ(home.Read("backup/20261222/a.mft"), "lines");
    EXPECT_EQ(platform::MoveFileDurably(home.File("up/a.mft"), home.File("backup/b.mft")), ENOENT);

    EXPECT_EQ(platform::LinkFileDurably(home.File("backup/20261222/a.mft"), home.File("backup/a.mft")),
              EEXIST);
    // A link gives the one file a second name, hence the count of 2 and SameFile being true. The
    // older backup/a.mft is a different file despite its equal name.
    EXPECT_EQ(platform::LinkFileDurably(home.File("backup/20261222/a.mft"), home.File("up/a.mft")), 0);
    EXPECT_EQ(platform::LinkCount(home.File("up/a.mft")), 2u);
    EXPECT_TRUE(platform::SameFile(home.File("up/a.mft"), home.File("backup/20261222/a.mft")));
    EXPECT_FALSE(platform::SameFile(home.File("up/a.mft"), home.File("backup/a.mft")));
    // Removing one name leaves the file reachable under the other, and the count drops to 1. A
    // second removal reports ENOENT, not success.
    EXPECT_EQ(platform::RemoveFileDurably(home.File("backup/20261222/a.mft")), 0);
    EXPECT_EQ(platform::LinkCount(home.File("up/a.mft")), 1u);
    EXPECT_EQ(platform::RemoveFileDurably(home.File("backup/20261222/a.mft")), ENOENT);
}

// A directory made once is not flushed again by the same process, but what is at its name is looked
// at every time: a file put in its place is refused, and one made anew after a removal is there.
TEST(DurableFile, ADirectoryMadeBeforeIsLookedAtAgainEveryTime) {
    TempHome home;
    const std::string dir = home.File("backup/20261222");
    ASSERT_EQ(platform::CreateDirectoryDurably(home.File("backup")), 0);
    ASSERT_EQ(platform::CreateDirectoryDurably(dir), 0);
    ASSERT_EQ(platform::CreateDirectoryDurably(dir), 0);
    ASSERT_TRUE(std::filesystem::remove(dir));
    home.Write("backup/20261222", "a file now");
    EXPECT_EQ(platform::CreateDirectoryDurably(dir), ENOTDIR);
    ASSERT_EQ(platform::RemoveFile(dir), 0);
    EXPECT_EQ(platform::CreateDirectoryDurably(dir), 0);
    EXPECT_TRUE(platform::IsDirectory(dir));
}

TEST(DurableFile, DirectoryPartIsWhatIsFlushed) {
    EXPECT_EQ(platform::DirectoryPart("/srv/up/a.mft"), "/srv/up");
    // A trailing slash is ignored first, so the result is the parent that holds the directory's
    // entry. The root stays "/", and a bare name gives an empty string.
    EXPECT_EQ(platform::DirectoryPart("/srv/backup/20261222/"), "/srv/backup");
    EXPECT_EQ(platform::DirectoryPart("/a.mft"), "/");
    EXPECT_EQ(platform::DirectoryPart("a.mft"), "");
}

}  // namespace
