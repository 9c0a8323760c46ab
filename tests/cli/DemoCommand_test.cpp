// stationctl demo init: what it prints.
#include <gtest/gtest.h>

#include <filesystem>

#include "DemoHome.h"
#include "support/PosixOnly.h"

namespace {

// Searches the output that DemoHome captured while making its home; that file lies beside the
// home, which is why it is read through "../".
TEST(DemoCommand, InitTellsWhatItMadeAndAsksNoQuestionItAnswersItself) {
    demo_test::DemoHome demo;
    std::string said = demo.Read("../init.txt");
    EXPECT_NE(said.find("demo home made in"), std::string::npos) << said;
    EXPECT_EQ(said.find(demo_test::U8(u8"确定吗")), std::string::npos) << said;
    EXPECT_TRUE(platform::IsDirectory(demo.File("mqhost"))) << "the question was still answered yes";
}

}  // namespace

// The logs, receipts, backups, evidence index and quarantine of a home are for the station and its
// group: after a day's work nothing of them is open to others, whatever the shell's umask was. The
// generated scripts stay runnable by everyone, as the queue manager's administrators need.
TEST(DemoCommand, AfterADaysWorkNoDataOfTheHomeIsOpenToOthers) {
    POSIX_ONLY("file mode bits");
    demo_test::DemoHome demo;
    ASSERT_LE(demo.Run({"send"}).exitCode, 1);
    ASSERT_EQ(demo.Run({"peer", "--once"}).exitCode, 0);
    ASSERT_EQ(demo.Run({"receive"}).exitCode, 0);
    ASSERT_FALSE(demo.Files("download").empty());
    std::vector<std::string> open;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(demo.Dir())) {
        if (entry.is_symlink()) continue;
        auto perms = entry.status().permissions();
        bool script = entry.path().parent_path().filename() == "mqhost";
        if ((perms & std::filesystem::perms::others_all) != std::filesystem::perms::none && !script)
            open.push_back(entry.path().string());
        if ((perms & std::filesystem::perms::group_write) != std::filesystem::perms::none)
            open.push_back(entry.path().string() + " (group may write)");
    }
    EXPECT_TRUE(open.empty()) << open.size() << " paths, the first " << open.front();
}
