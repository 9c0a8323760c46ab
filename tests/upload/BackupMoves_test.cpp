// Moves into the backup directory flushed together: each file is under its new name at once, but what
// relies on the move being on disk runs only after the group's flush, and learns when it failed.
#include "upload/BackupMoves.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/FixedClock.h"
#include "support/TempHome.h"

namespace {

using testing_support::TempHome;

struct BackupMovesTest : testing::Test {
    void SetUp() override {
        clock.SetLocal(2026, 12, 22, 10, 0, 0);
        ASSERT_EQ(platform::CreateDirectory(home.File("upload")), 0);
        ASSERT_EQ(platform::CreateDirectory(home.File("backup")), 0);
    }
    // Moves upload/NAME, noting in `settled` what its flush told.
    int Move(const std::string& name, std::string* movedTo = nullptr) {
        return moves.Move(
            home.File("upload/" + name), home.File("backup/"), clock,
            [this, name](bool durable) { settled.emplace_back(name, durable); }, movedTo);
    }
    TempHome home;
    platform::FixedClock clock;
    upload::BackupMoves moves{"test"};
    std::vector<std::pair<std::string, bool>> settled;
};

TEST_F(BackupMovesTest, FilesAreMovedAtOnceAndSettledInOrderOnlyByTheFlush) {
    for (const char* name : {"a.mft", "b.mft", "c.mft"}) home.Write(std::string("upload/") + name, "x\r\n");
    std::string movedTo;
    EXPECT_EQ(Move("a.mft", &movedTo), upload::kMoved);
    EXPECT_EQ(movedTo, home.File("backup/20261222/a.mft"));
    EXPECT_EQ(Move("b.mft"), upload::kMoved);
    EXPECT_EQ(Move("c.mft"), upload::kMoved);
    EXPECT_TRUE(settled.empty()) << "nothing relies on a move before its flush";
    EXPECT_EQ(moves.Waiting(), 3u);
    EXPECT_FALSE(platform::FileExists(home.File("upload/b.mft")));
    EXPECT_EQ(home.Read("backup/20261222/b.mft"), "x\r\n");

    moves.Flush();
    EXPECT_EQ(settled,
              (std::vector<std::pair<std::string, bool>>{{"a.mft", true}, {"b.mft", true}, {"c.mft", true}}));
    EXPECT_EQ(moves.Waiting(), 0u);
    moves.Flush();
    EXPECT_EQ(settled.size(), 3u) << "each settled once";
}

TEST_F(BackupMovesTest, AMoveThatFailsKeepsNothingAndAFlushThatFailsIsTold) {
    EXPECT_EQ(Move("missing.mft"), upload::kNotMoved);
    EXPECT_EQ(moves.Waiting(), 0u);

    home.Write("upload/a.mft", "x\r\n");
    std::string movedTo;
    ASSERT_EQ(Move("a.mft", &movedTo), upload::kMoved);
    // the dated directory gone before the flush: the move cannot be made durable there
    ASSERT_EQ(platform::MoveFile(movedTo, home.File("upload/a.mft")), 0);
    ASSERT_EQ(::rmdir(home.File("backup/20261222").c_str()), 0);
    moves.Flush();
    EXPECT_EQ(settled, (std::vector<std::pair<std::string, bool>>{{"a.mft", false}}));
}

}  // namespace
