/*
 * Checks how flat files are found by mask and put in order of creation time. The scan tests build
 * a temporary station home, call ScanFlatFiles on it and look at the result code, the list and,
 * for failures, the day log. The sorting test needs no disk: it fills a list by hand.
 */
#include "upload/FlatFileScan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "upload/PassFakes.h"

namespace {

std::vector<std::string> Names(const upload::FlatFileList& list) {
    std::vector<std::string> names;
    for (const auto& e : list) names.push_back(e.name);
    return names;
}

TEST(ScanFlatFiles, TakesMatchingFilesWithoutCaseAndLeavesDirectoriesOut) {
    pass_test::PassHome h;
    for (auto name : {"a.mft", "B.MFT", "c.Mft", "d.ent", "e.mft.bak"})
        h.home.Write("upload/" + std::string(name), "x");
    // A directory whose name fits the mask, to show that the name alone isn't enough.
    platform::CreateDirectory(h.home.File("upload/dir.mft"));
    upload::FlatFileList list;
    EXPECT_EQ(upload::ScanFlatFiles("MFT", h.home.File("upload/"), "*.mft", list), upload::kScanFound);
    std::vector<std::string> names = Names(list);
    // Sorted here so the test doesn't depend on the order the directory gives; capitals come
    // before small letters in byte order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"B.MFT", "a.mft", "c.Mft"}));
}

TEST(ScanFlatFiles, TellsNothingFoundFromASearchThatFails) {
    pass_test::PassHome h;
    platform::CreateDirectory(h.home.File("upload/only.mft"));
    h.home.Write("plain", "a file, not a directory");
    struct Case {
        std::string dir;
        int result;
        std::string logged;
    } cases[] = {
        {h.home.File("upload/"), upload::kScanFound, ""},  // only a directory matched: all skipped
        {h.home.File("nowhere/"), upload::kScanNothing, ""},
        {h.home.File("plain/"), upload::kScanFailed, "Other error"},
        {h.home.File(std::string(300, 'd') + "/"), upload::kScanFailed, "Invalid filename specification"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir.substr(0, 80));
        // Without this, text logged by an earlier case would still be in the day log and could
        // satisfy or break a later one.
        platform::RemoveFile(h.home.File("log/MFT/MFT" + h.Today() + ".log"));
        upload::FlatFileList list;
        EXPECT_EQ(upload::ScanFlatFiles("MFT", c.dir, "*.mft", list), c.result);
        EXPECT_TRUE(list.empty());
        if (c.logged.empty()) {
            EXPECT_EQ(h.DayLog(), "");
        } else {
            EXPECT_NE(h.DayLog().find(c.logged), std::string::npos);
        }
    }
}

TEST(SortByCreationTime, OrdersByAscendingCreationTimeAcrossManyFiles) {
    upload::FlatFileList list;
    for (int i = 0; i < 1000; ++i) {
        upload::FlatFileEntry e;
        e.name = std::to_string(i);
        // 7919 shares no factor with 1000, so the remainders are 0 to 999 once each in mixed
        // order: i = 0 gives -500, i = 1 gives 419.
        e.creationTime = static_cast<std::time_t>((i * 7919) % 1000) - 500;  // negative times too
        list.push_back(e);
    }
    EXPECT_EQ(upload::SortByCreationTime(list), 0);
    EXPECT_TRUE(std::is_sorted(list.begin(), list.end(),
                               [](const auto& a, const auto& b) { return a.creationTime < b.creationTime; }));
    EXPECT_EQ(list.front().creationTime, -500);
    EXPECT_EQ(list.size(), 1000u);
}

}  // namespace
