// Where Windows' file system differs: paths over MAX_PATH, files another program has open (shared for
// writing, or not shared at all). The station's promises hold: nothing is lost, a failure says why.
// (Reserved names such as CON are not tried here: Wine opens the device even through "\\?\".)
#include <gtest/gtest.h>
#include <windows.h>
// the station's functions of these names, not Windows' macros
#undef CreateDirectory
#undef CopyFile
#undef MoveFile

#include <cerrno>

#include "platform/FileSystem.h"
#include "support/HeldFile.h"
#include "support/TempHome.h"

using namespace platform;

TEST(FileSystemWin, PathsLongerThanMaxPathWork) {
    testing_support::TempHome home;
    std::string dir = home.Path();
    while (dir.size() < 400) dir += "/" + std::string(40, 'd');
    ASSERT_GT(dir.size(), static_cast<std::size_t>(MAX_PATH));
    ASSERT_EQ(CreateDirectories(dir), 0);
    EXPECT_TRUE(IsDirectory(dir));
    ASSERT_EQ(WriteFileAtomically(dir + "/a.mft", "one\n"), 0);
    ASSERT_EQ(AppendToFileDurably(dir + "/a.mft", "two\n"), 0);
    ASSERT_EQ(CopyFile(dir + "/a.mft", dir + "/b.mft", true), 0);
    EXPECT_EQ(CopyFile(dir + "/a.mft", dir + "/b.mft", true), EEXIST);
    std::string data;
    EXPECT_EQ(ReadWholeFile(dir + "/b.mft", data), 0);
    EXPECT_EQ(data, "one\ntwo\n");
    std::vector<FileInfo> found;
    EXPECT_EQ(FindFiles(dir, "*.mft", found), 0);
    EXPECT_EQ(found.size(), 2u);
}

TEST(FileSystemWin, AFileOpenElsewhereIsReadWhenSharedAndRefusedClearlyWhenNot) {
    testing_support::TempHome home;
    const std::string path = home.File("a.mft");
    ASSERT_EQ(WriteWholeFile(path, "line\n"), 0);
    {
        // a producer still writing, sharing the file as Windows programs usually do
        std::wstring w(path.begin(), path.end());
        HANDLE writer = ::CreateFileW(w.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        std::string data;
        EXPECT_EQ(ReadWholeFile(path, data), 0);
        EXPECT_EQ(data, "line\n");
        EXPECT_EQ(AppendToFile(path, "more\n"), 0) << "our writes share as well";
        ::CloseHandle(writer);
    }
    {
        testing_support::HeldFile held(path);  // opened without sharing
        ASSERT_TRUE(held.Held());
        std::string data;
        EXPECT_EQ(ReadWholeFile(path, data), EBUSY);
        EXPECT_NE(MoveFile(path, home.File("b.mft")), 0) << "a file in use is not moved away";
        EXPECT_TRUE(FileExists(path)) << "and nothing is lost";
    }
    std::string data;
    EXPECT_EQ(ReadWholeFile(path, data), 0);
    EXPECT_EQ(data, "line\nmore\n");
}
