// Which passes automatic running starts for each UpDownMode, as the console and stationctl run read it.
#include "console/RunMode.h"

#include <gtest/gtest.h>

namespace {

TEST(RunMode, ZeroBothOneSendingTwoReceivingAnythingElseRefused) {
    struct Case {
        const char* mode;
        bool known = false, sends = false, receives = false;
    } cases[] = {
        {"0", true, true, true},     {"1", true, true, false},    {"2", true, false, true},
        {"3", false, false, false},  {"", false, false, false},   {" 0", false, false, false},
        {"00", false, false, false}, {"1 ", false, false, false},
    };
    for (const auto& c : cases) {
        auto plan = console::RunPlanOf(c.mode);
        ASSERT_EQ(plan.has_value(), c.known) << "'" << c.mode << "'";
        if (!plan) continue;
        EXPECT_EQ(plan->sends, c.sends) << c.mode;
        EXPECT_EQ(plan->receives, c.receives) << c.mode;
    }
}

}  // namespace
