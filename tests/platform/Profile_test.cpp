#include "platform/Profile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/TempHome.h"

using namespace platform;

namespace {

// The repeats are deliberate: "name" comes again after "Name", and [main] after [Main], so a
// lookup that took the last match or merged the sections would give other values. Tests below
// count these entries, so a line added here changes their numbers.
const char* kIni =
    "; settings of the test\r\n"
    "[Main]\r\n"
    "  Name  =  MFT  \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Mixed=\"x'\r\n"
    "Number=  42abc\r\n"
    "Negative=-7\r\n"
    "Word=abc\r\n"
    "name=second\r\n"
    ";Hidden=1\r\n"
    "[main]\r\n"
    "Extra=from the second section\r\n"
    "[Other]\n"
    "Key=lf only\n";

struct StringCase {
    const char* section;
    const char* key;
    // 0 sets no limit; any other value counts the terminator too, so 3 leaves room for two
    // characters.
    std::size_t capacity;
    const char* expected;
};

}  // namespace

TEST(ProfileReader, ReadsValuesWithWindowsSemantics) {
    testing_support::TempHome home;
    home.Write("a.ini", kIni);
    const StringCase cases[] = {
        {"Main", "Name", 0, "MFT"},           // blanks trimmed
        {"MAIN", "NAME", 0, "MFT"},           // case-insensitive, first match wins
        {"Main", "Quoted", 0, "  padded  "},  // matching quotes removed, inner blanks kept
        {"Main", "Single", 0, "x"},          {"Main", "Mixed", 0, "\"x'"},  // unmatched quotes stay
        {"Main", "Hidden", 0, "default"},                                   // comment line
        {"Main", "Extra", 0, "default"},  // only the first section of a name counts
        {"Other", "Key", 0, "lf only"},   // LF line ends too
        {"Missing", "Key", 0, "default"},    {"Main", "Name", 3, "MF"},  // cut to the caller's capacity - 1
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetProfileString(home.File("a.ini"), c.section, c.key, "default", c.capacity), c.expected)
            << c.section << "/" << c.key;
    EXPECT_EQ(GetProfileString(home.File("none.ini"), "Main", "Name", "def"), "def");
}

TEST(ProfileReader, ReadsLeadingDigitsAsNumber) {
    testing_support::TempHome home;
    home.Write("a.ini", kIni);
    EXPECT_EQ(GetProfileInt(home.File("a.ini"), "Main", "Number", 5), 42);
    EXPECT_EQ(GetProfileInt(home.File("a.ini"), "Main", "Negative", 5), -7);
    // A key that is present but has no leading digits gives 0; the default 5 is only for an absent
    // key or file.
    EXPECT_EQ(GetProfileInt(home.File("a.ini"), "Main", "Word", 5), 0);
    EXPECT_EQ(GetProfileInt(home.File("a.ini"), "Main", "Absent", 5), 5);
    EXPECT_EQ(GetProfileInt(home.File("none.ini"), "Main", "Number", 9), 9);
}

TEST(ProfileReader, ListsSectionsAndEntries) {
    testing_support::TempHome home;
    home.Write("a.ini", kIni);
    auto names = GetProfileSectionNames(home.File("a.ini"));
    // The list doesn't merge names that differ in case: Main, main and Other make three.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[2], "Other");
    auto entries = GetProfileSection(home.File("a.ini"), "main");
    // Eight entries from Name to the second "name": the repeated key is kept, while the commented
    // Hidden and the Extra of the second [main] are left out.
    ASSERT_EQ(entries.size(), 8u);
    EXPECT_EQ(entries[0].first, "Name");
    EXPECT_EQ(entries[0].second, "MFT");
}

TEST(ProfileWriter, ReplacesAddsAndKeepsOtherLines) {
    testing_support::TempHome home;
    home.Write("a.ini", kIni);
    std::string path = home.File("a.ini");
    // Written as "main" but found under [Main]: the writer must pick the first matching section,
    // as the reader does, or the value read back below would still be "abc".
    ASSERT_EQ(WriteProfileString(path, "main", "Word", "changed"), 0);
    ASSERT_EQ(WriteProfileString(path, "Other", "New", "1"), 0);
    ASSERT_EQ(WriteProfileString(path, "Fresh", "K", "v"), 0);
    EXPECT_EQ(GetProfileString(path, "Main", "Word", ""), "changed");
    EXPECT_EQ(GetProfileString(path, "Other", "New", ""), "1");
    EXPECT_EQ(GetProfileString(path, "Other", "Key", ""), "lf only");
    EXPECT_EQ(GetProfileString(path, "Fresh", "K", ""), "v");
    // The writer must leave lines it doesn't change as they were, comments and their CRLF
    // included.
    EXPECT_NE(home.Read("a.ini").find("; settings of the test\r\n"), std::string::npos);
}

// A settings file is read whole at every look: one larger than the limit is not read, nor rewritten
// (its other values would be lost), and is named by the loaders.
TEST(ProfileReader, AFileLargerThanTheLimitReadsAsMissingAndIsLeftAlone) {
    testing_support::TempHome home;
    const std::string big = "[Main]\r\nWord=value\r\n" + std::string(kMaxProfileBytes, ';');
    home.Write("big.ini", big);
    const std::string path = home.File("big.ini");
    std::string text;
    EXPECT_EQ(ReadProfileText(path, text), EFBIG);
    EXPECT_EQ(GetProfileString(path, "Main", "Word", "default"), "default");
    EXPECT_TRUE(GetProfileSectionNames(path).empty());
    EXPECT_EQ(WriteProfileString(path, "Main", "Other", "1"), -1);
    EXPECT_EQ(home.Read("big.ini"), big);
    EXPECT_EQ(ProfileFileProblem(path), "设置文件" + path + "有" + std::to_string(big.size()) +
                                            "字节，超过1048576字节的上限，不予读取");

    home.Write("big.ini", "[Main]\r\nWord=value\r\n");
    EXPECT_EQ(GetProfileString(path, "Main", "Word", "default"), "value");
    EXPECT_EQ(ProfileFileProblem(path), "");
    EXPECT_EQ(ProfileFileProblem(home.File("missing.ini")), "");
}
