// stationctl demo init: what it prints.
#include <gtest/gtest.h>

#include "DemoHome.h"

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
