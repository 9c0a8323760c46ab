/*
 * Checks that a line counts as starting with a tag only when the complete tag matches, letter case
 * included.
 */
#include "upload/LineItems.h"

#include <gtest/gtest.h>

namespace {

TEST(StartsWithTag, ComparesTheWholeTagCaseSensitively) {
    EXPECT_TRUE(upload::StartsWithTag("00000008DATAHEAD00000177", upload::kDataHeadTag));
    EXPECT_FALSE(upload::StartsWithTag("00000008datahead", upload::kDataHeadTag));
    EXPECT_FALSE(upload::StartsWithTag("00000008DATAHEA", upload::kDataHeadTag));
}

}  // namespace
