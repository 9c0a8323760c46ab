// The PIN's one buffer: copies of the settings share it rather than copy its bytes, a wipe reaches
// every holder, and what it was made from is wiped.
#include "platform/Secret.h"

#include <gtest/gtest.h>

#include "settings/SystemSettings.h"

namespace {

using platform::Secret;

TEST(Secret, CopiesShareOneBufferThatOneWipeEmptiesForAll) {
    settings::SystemSettings loaded;
    loaded.IcCodePwd.Assign("24681357");
    settings::SystemSettings pass = loaded;  // what every pass takes
    EXPECT_EQ(pass.IcCodePwd.View().data(), loaded.IcCodePwd.View().data()) << "no second copy of the bytes";
    EXPECT_TRUE(pass == loaded);

    const char* bytes = loaded.IcCodePwd.View().data();
    pass.IcCodePwd.Wipe();
    EXPECT_TRUE(loaded.IcCodePwd.Empty());
    EXPECT_EQ(std::string(bytes, 8), std::string(8, '\0')) << "the bytes themselves are overwritten";
}

TEST(Secret, ANewValueLeavesOtherHoldersTheirsAndWipesWhatItCameFrom) {
    Secret first;
    first.Assign("1111");
    Secret second = first;
    std::string typed = "2222";
    second = std::move(typed);
    EXPECT_EQ(first, "1111");
    EXPECT_EQ(second, "2222");
    EXPECT_TRUE(typed.empty());

    std::string fromStore(40, 'p');  // past the small-string buffer: on the heap
    Secret stored(std::move(fromStore));
    EXPECT_EQ(stored.Size(), 40u);
    EXPECT_TRUE(fromStore.empty());
    ASSERT_GE(fromStore.capacity(), 40u) << "emptied in place, its storage still its own to look at";
    EXPECT_EQ(std::string(fromStore.data(), 40), std::string(40, '\0'));
}

}  // namespace
