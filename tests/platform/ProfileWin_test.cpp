// The station's profile reader claims the semantics of Windows' own: here both read and write the same
// files, GetPrivateProfileString and its kin beside platform::GetProfile*, and must agree.
#include <gtest/gtest.h>
#include <windows.h>
// the station's own functions of these names, not the macros for Windows' win.ini functions
#undef GetProfileString
#undef GetProfileInt
#undef GetProfileSection
#undef WriteProfileString

#include <string>
#include <vector>

#include "platform/Gbk.h"
#include "platform/Profile.h"
#include "support/TempHome.h"

namespace {

// The station's texts are GBK; Windows' profile functions are called in UTF-16.
std::wstring W(const std::string& gbk) {
    std::string utf8 = platform::GbkToUtf8(gbk);
    int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Gbk(const std::wstring& wide) {
    int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                  nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr,
                          nullptr);
    return platform::Utf8ToGbk(utf8);
}

// Windows' own reading of a value, with a buffer of `capacity` characters (0: large enough).
std::string WindowsString(const std::string& path, const std::string& section, const std::string& key,
                          const std::string& def, std::size_t capacity) {
    std::wstring buf(capacity == 0 ? 4096 : capacity, L'\0');
    DWORD n = ::GetPrivateProfileStringW(W(section).c_str(), W(key).c_str(), W(def).c_str(), buf.data(),
                                         static_cast<DWORD>(buf.size()), W(path).c_str());
    buf.resize(n);
    return Gbk(buf);
}

// A double-NUL list (section names, or key=value lines of a section) as separate texts.
std::vector<std::string> Split(const std::wstring& list) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < list.size() && list[at] != L'\0';) {
        std::size_t end = list.find(L'\0', at);
        out.push_back(Gbk(list.substr(at, end - at)));
        at = end + 1;
    }
    return out;
}

// The files both read: comments, blanks, quotes, case, repeated sections and keys, LF and CRLF, GBK.
const char* kIni =
    "; settings of the test\r\n"
    "[Main]\r\n"
    "  Name  =  MFT  \r\n"
    "Quoted=\"  padded  \"\r\n"
    "Single='x'\r\n"
    "Mixed=\"x'\r\n"
    "Number=  42abc\r\n"
    "Negative=-7\r\n"
    "Empty=\r\n"
    "name=second\r\n"
    ";Hidden=1\r\n"
    "中文键=上载成功\r\n"
    "[main]\r\n"
    "Extra=from the second section\r\n"
    "  [ Spaced ]  \r\n"
    "Key=in a spaced section\r\n"
    "[Other]\n"
    "Key=lf only\n"
    "NoEquals\n"
    "=no name\n";

class ProfileAgreesWithWindows : public ::testing::Test {
  protected:
    void SetUp() override { home_.Write("a.ini", kIni); }
    std::string Path() const { return home_.File("a.ini"); }
    testing_support::TempHome home_;
};

}  // namespace

TEST_F(ProfileAgreesWithWindows, OnEveryValue) {
    struct Case {
        const char* section;
        const char* key;
        std::size_t capacity;
    } cases[] = {
        {"Main", "Name", 0},   {"MAIN", "NAME", 0},      {"Main", "Quoted", 0}, {"Main", "Single", 0},
        {"Main", "Mixed", 0},  {"Main", "Number", 0},    {"Main", "Empty", 0},  {"Main", "Hidden", 0},
        {"Main", "中文键", 0}, {"Main", "Extra", 0},     {"main", "Extra", 0},  {"Spaced", "Key", 0},
        {"Other", "Key", 0},   {"Other", "NoEquals", 0}, {"Missing", "Key", 0}, {"Main", "Name", 3},
        {"Main", "Quoted", 5}, {"Main", "Missing", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::GetProfileString(Path(), c.section, c.key, "default", c.capacity),
                  WindowsString(Path(), c.section, c.key, "default", c.capacity))
            << c.section << "/" << c.key << " capacity " << c.capacity;
    EXPECT_EQ(platform::GetProfileString(home_.File("none.ini"), "Main", "Name", "def"),
              WindowsString(home_.File("none.ini"), "Main", "Name", "def", 0));
}

TEST_F(ProfileAgreesWithWindows, OnNumbers) {
    for (const char* key : {"Number", "Negative", "Name", "Empty", "Missing"})
        EXPECT_EQ(platform::GetProfileInt(Path(), "Main", key, 99),
                  static_cast<int>(::GetPrivateProfileIntW(L"Main", W(key).c_str(), 99, W(Path()).c_str())))
            << key;
}

TEST_F(ProfileAgreesWithWindows, OnSectionNamesAndSections) {
    std::wstring names(4096, L'\0');
    names.resize(
        ::GetPrivateProfileSectionNamesW(names.data(), static_cast<DWORD>(names.size()), W(Path()).c_str()));
    EXPECT_EQ(platform::GetProfileSectionNames(Path()), Split(names + L'\0'));

    for (const char* section : {"Main", "Other"}) {
        std::wstring lines(8192, L'\0');
        lines.resize(::GetPrivateProfileSectionW(W(section).c_str(), lines.data(),
                                                 static_cast<DWORD>(lines.size()), W(Path()).c_str()));
        std::vector<std::string> ours;
        for (const auto& [k, v] : platform::GetProfileSectionRaw(Path(), section))
            ours.push_back(k + "=" + v);
        // GetPrivateProfileSection gives the lines as they stand (comments left out); compare the pairs
        std::vector<std::string> windows;
        for (const auto& line : Split(lines + L'\0')) {
            auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            windows.push_back(std::string(platform::TrimBlanks(line.substr(0, eq))) + "=" +
                              std::string(platform::TrimBlanks(line.substr(eq + 1))));
        }
        EXPECT_EQ(ours, windows) << section;
    }
}

TEST_F(ProfileAgreesWithWindows, OnWhatEitherWrote) {
    // the same changes, once by each writer, then each file read by both readers
    const char* writes[][3] = {
        {"Main", "Name", "changed"},   {"Main", "New", "added"}, {"Fresh", "Key", "a new section"},
        {"main", "NAME", "case kept"}, {"Other", "Key", "上载"},
    };
    home_.Write("ours.ini", kIni);
    home_.Write("theirs.ini", kIni);
    for (const auto& w : writes) {
        ASSERT_EQ(platform::WriteProfileString(home_.File("ours.ini"), w[0], w[1], w[2]), 0);
        ASSERT_TRUE(::WritePrivateProfileStringW(W(w[0]).c_str(), W(w[1]).c_str(), W(w[2]).c_str(),
                                                 W(home_.File("theirs.ini")).c_str()));
    }
    for (const auto& w : writes) {
        // the last write to a key wins, its section and name compared without case
        std::string expected;
        for (const auto& later : writes)
            if (platform::EqualsNoCase(later[0], w[0]) && platform::EqualsNoCase(later[1], w[1]))
                expected = later[2];
        for (const char* file : {"ours.ini", "theirs.ini"}) {
            std::string path = home_.File(file);
            EXPECT_EQ(platform::GetProfileString(path, w[0], w[1], "?"), expected)
                << file << " " << w[0] << "/" << w[1];
            EXPECT_EQ(WindowsString(path, w[0], w[1], "?", 0), expected)
                << file << " " << w[0] << "/" << w[1];
        }
    }
    EXPECT_EQ(platform::GetProfileSectionNames(home_.File("ours.ini")),
              platform::GetProfileSectionNames(home_.File("theirs.ini")));
}
