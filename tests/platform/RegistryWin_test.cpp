// Windows' own registry behind platform::Registry when no file is named: values written with
// RegCreateKeyEx/RegSetValueEx read back with their types, keys and subkeys listed.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <random>
#include <string>

#include "platform/Registry.h"

using platform::Registry;

// The process must be allowed to create keys under HKEY_LOCAL_MACHINE, or the first ASSERT_EQ ends
// the test. The random number in the root key keeps runs on one machine out of each other's way.
TEST(SystemRegistry, KeepsStringsAndNumbersApartUnderHklm) {
    std::random_device random;
    const std::string root = "SOFTWARE\\StationTest" + std::to_string(random());
    struct Removed {  // the test's key goes again, whatever the test found
        std::string key;
        // Runs after registry is destroyed, since locals go in reverse order, and also when a
        // failed ASSERT returns early.
        ~Removed() {
            // Widening character by character is right only because the key is plain ASCII.
            std::wstring w(key.begin(), key.end());
            ::RegDeleteTreeW(HKEY_LOCAL_MACHINE, w.c_str());
        }
    } removed{root};
    Registry registry("");
    const std::string key = root + "\\MQ\\CONFIG";
    EXPECT_FALSE(registry.KeyExists(key));
    EXPECT_EQ(registry.GetString(key, "QMName"), std::nullopt);

    ASSERT_EQ(registry.SetString(key, "QMName", "QMHost05"), 0);
    ASSERT_EQ(registry.SetString(key, "Caption", "  上载 下载  "), 0);  // GBK, blanks kept
    ASSERT_EQ(registry.SetDword(key, "Port", 1414), 0);
    // An empty string must stay distinct from a missing value, which reads as nullopt; this also
    // creates the second subkey.
    ASSERT_EQ(registry.SetString(root + "\\MQ\\OTHER", "x", ""), 0);
    EXPECT_EQ(registry.SetString(key, "Bad", "two\nlines"), EINVAL) << "as the file form refuses it";

    EXPECT_TRUE(registry.KeyExists(key));
    EXPECT_EQ(registry.GetString(key, "qmname"), "QMHost05") << "names compare without case";
    EXPECT_EQ(registry.GetString(key, "Caption"), "  上载 下载  ");
    EXPECT_EQ(registry.GetDword(key, "Port"), 1414u);
    EXPECT_EQ(registry.GetDword(key, "QMName"), std::nullopt) << "a string is no number";
    EXPECT_EQ(registry.GetString(key, "Port"), std::nullopt) << "a number is no string";
    EXPECT_EQ(registry.GetString(root + "\\MQ\\OTHER", "x"), "");
    auto subkeys = registry.SubKeys(root + "\\MQ");
    // The test does not rely on the order of the listing, so it sorts before comparing.
    std::sort(subkeys.begin(), subkeys.end());
    EXPECT_EQ(subkeys, (std::vector<std::string>{"CONFIG", "OTHER"}));
}
