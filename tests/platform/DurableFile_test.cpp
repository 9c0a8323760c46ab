// Writes that must hold once they returned: the receive side stores a receipt with them before it takes
// the receipt off its queue.
#include <gtest/gtest.h>

#include <cerrno>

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

TEST(DurableFile, CreateRefusesATakenNameAndLeavesItAlone) {
    TempHome home;
    EXPECT_EQ(platform::CreateFileDurably(home.File("q1.msg"), std::string("raw\0bytes", 9)), 0);
    EXPECT_EQ(home.Read("q1.msg"), std::string("raw\0bytes", 9));
    EXPECT_EQ(platform::CreateFileDurably(home.File("q1.msg"), "other"), EEXIST);
    EXPECT_EQ(home.Read("q1.msg"), std::string("raw\0bytes", 9));
    EXPECT_EQ(platform::CreateFileDurably(home.File("none/q2.msg"), "x"), ENOENT);
}

}  // namespace
