/*
 * Exercises platform::Registry on a file of its own: one object writes strings, numbers and nested
 * keys, then a second object opened on the same path reads them back and changes one of them.
 */
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include "support/TempHome.h"

using platform::Registry;

TEST(Registry, KeepsStringsAndDwordsApartAndSurvivesReopen) {
    testing_support::TempHome home;
    const std::string key = "SOFTWARE\\Harvo\\MQ\\CONFIG";
    {
        Registry reg(home.File("config/registry.ini"));
        EXPECT_FALSE(reg.KeyExists(key));
        ASSERT_EQ(reg.SetString(key, "qmname", "  QM_1  "), 0);
        ASSERT_EQ(reg.SetDword(key, "chlcount", 3), 0);
        // Text that looks like a number entry must come back as a string, so the file form has to
        // tell the two apart.
        ASSERT_EQ(reg.SetString(key, "text", "dword:00000001"), 0);
        ASSERT_EQ(reg.SetString(key + "\\ZEZ2A\\MFT101", "qName", "Q1"), 0);
        ASSERT_EQ(reg.SetString(key + "\\ZEZ2A\\ENT201", "qName", "Q2"), 0);
        EXPECT_NE(reg.SetString(key, "bad", "two\nlines"), 0);
    }
    // Opened only after the first object is gone, so the values can come from the file alone.
    Registry reg(home.File("config/registry.ini"));
    EXPECT_TRUE(reg.KeyExists("software\\harvo\\mq\\config"));
    EXPECT_EQ(reg.GetString(key, "QMNAME").value_or("?"), "  QM_1  ");
    EXPECT_EQ(reg.GetDword(key, "chlcount").value_or(0), 3u);
    EXPECT_FALSE(reg.GetString(key, "chlcount").has_value());
    EXPECT_FALSE(reg.GetDword(key, "text").has_value());
    EXPECT_EQ(reg.GetString(key, "text").value_or("?"), "dword:00000001");
    EXPECT_FALSE(reg.GetString(key, "missing").has_value());
    auto subs = reg.SubKeys(key + "\\ZEZ2A");
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[0], "MFT101");
    ASSERT_EQ(reg.SetDword(key, "chlcount", 4), 0);
    EXPECT_EQ(reg.GetDword(key, "chlcount").value_or(0), 4u);
}
