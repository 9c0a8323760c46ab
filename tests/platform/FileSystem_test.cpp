/*
 * Checks wildcard matching, directory listing and the basic file calls against real files. Each
 * test that touches the disk plants its files under its own TempHome, then compares both the
 * returned errno value (0 for success) and what is left on disk. The last test ties two parts
 * together: names for unfinished writes must not match the patterns used for listing.
 */
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

#include "support/TempHome.h"

using namespace platform;

// A pattern has to cover the whole name: "*a*b" takes "xxaxxb" but not "xxaxxbc", where the c is
// left over. A star may stand for nothing, as in ".ent"; a question mark needs exactly one
// character, so "a?c.*" fails on "ac.txt".
TEST(Wildcard, MatchesWithoutCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.mft", "A.MFT", true}, {"*.mft", "a.mft.bak", false}, {"*.mft", "mft", false},
        {"*", "anything", true},  {"a?c.*", "abc.txt", true},    {"a?c.*", "ac.txt", false},
        {"*.ent", ".ent", true},  {"*a*b", "xxaxxb", true},      {"*a*b", "xxaxxbc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(FindFiles, ListsMatchingEntriesWithTimesAndSizes) {
    testing_support::TempHome home;
    home.Write("up/one.MFT", "12345");
    home.Write("up/two.mft", "");
    home.Write("up/three.ent", "x");
    std::vector<FileInfo> found;
    ASSERT_EQ(FindFiles(home.File("up"), "*.mft", found), 0);
    // Sorted first so that the checks by index do not depend on the order in which the directory
    // is read.
    std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.name < b.name; });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].name, "one.MFT");
    EXPECT_EQ(found[0].size, 5u);
    EXPECT_GT(found[0].creationTime, 0);
    EXPECT_EQ(FindFiles(home.File("missing"), "*", found), ENOENT);
}

TEST(FileOps, CopyAndMoveTellTargetExistsApart) {
    testing_support::TempHome home;
    home.Write("a", "first");
    home.Write("b", "second");
    // The last argument decides about a taken target: true refuses it with EEXIST, false
    // overwrites it.
    EXPECT_EQ(CopyFile(home.File("a"), home.File("b"), true), EEXIST);
    EXPECT_EQ(home.Read("b"), "second");
    EXPECT_EQ(CopyFile(home.File("a"), home.File("b"), false), 0);
    EXPECT_EQ(home.Read("b"), "first");
    EXPECT_EQ(CopyFile(home.File("missing"), home.File("c"), true), ENOENT);
    home.Write("b", "second");
    EXPECT_EQ(MoveFile(home.File("a"), home.File("b")), EEXIST);
    EXPECT_TRUE(home.Exists("a"));
    EXPECT_EQ(MoveFile(home.File("a"), home.File("c")), 0);
    EXPECT_FALSE(home.Exists("a"));
    EXPECT_EQ(home.Read("c"), "first");
}

TEST(FileOps, CreatesDirectoriesAndAppends) {
    testing_support::TempHome home;
    // Makes one level only, so the absent parent x gives ENOENT.
    EXPECT_EQ(CreateDirectory(home.File("x/y")), ENOENT);
    EXPECT_EQ(CreateDirectories(home.File("x/y/z")), 0);
    EXPECT_EQ(CreateDirectory(home.File("x/y")), EEXIST);
    std::string text;
    EXPECT_EQ(ReadWholeFile(home.File("x/y"), text), EISDIR)
        << "a directory is told apart from a file not to be read";
    ASSERT_EQ(AppendToFile(home.File("x/y/z/f"), "ab"), 0);
    ASSERT_EQ(AppendToFile(home.File("x/y/z/f"), "cd"), 0);
    EXPECT_EQ(home.Read("x/y/z/f"), "abcd");
    ASSERT_EQ(WriteFileAtomically(home.File("x/g"), "whole"), 0);
    EXPECT_EQ(home.Read("x/g"), "whole");
}

TEST(FileOps, WritesInProgressAreHiddenBesideTheirTarget) {
    // a copy or atomic write killed half-way leaves only its temporary file behind
    const std::string tmp = TemporaryPathFor("/d/sub/PTRCV2026.ENT");
    EXPECT_EQ(tmp.rfind("/d/sub/.PTRCV2026.ENT", 0), 0u) << tmp;
    // Dropping the 7 characters of "/d/sub/" leaves the bare name, which must not end in .ENT, or
    // a search for "*.ENT" would pick up a half-written file.
    EXPECT_FALSE(MatchWildcard("*.ENT", tmp.substr(7)));
    EXPECT_EQ(TemporaryPathFor("x").rfind(".x", 0), 0u);
}
