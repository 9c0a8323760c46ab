// Private files on Windows: written with a DACL for the owner (and SYSTEM, the Administrators) only,
// and refused when their DACL lets anyone else in.
#include <windows.h>
// after <windows.h>
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <cerrno>

#include "platform/PrivateFile.h"
#include "support/TempHome.h"

namespace {

// Gives the file the DACL of an SDDL text, as another program (or an administrator) might.
bool SetDacl(const std::string& path, const wchar_t* sddl) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &sd, nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    ::GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted);
    std::wstring w(path.begin(), path.end());
    DWORD r = ::SetNamedSecurityInfoW(w.data(), SE_FILE_OBJECT,
                                      DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                      nullptr, nullptr, dacl, nullptr);
    ::LocalFree(sd);
    return r == ERROR_SUCCESS;
}

// The file's DACL as SDDL, for a failure's message.
std::string Dacl(const std::string& path) {
    std::wstring w(path.begin(), path.end());
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(w.c_str(), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, nullptr, nullptr,
                                nullptr, nullptr, &sd) != ERROR_SUCCESS)
        return "?";
    wchar_t* text = nullptr;
    ::ConvertSecurityDescriptorToStringSecurityDescriptorW(
        sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &text, nullptr);
    std::string out;
    for (const wchar_t* p = text; p && *p; ++p) out += static_cast<char>(*p);
    ::LocalFree(text);
    ::LocalFree(sd);
    return out;
}

}  // namespace

TEST(PrivateFileWin, OnlyTheOwnersFileIsRead) {
    testing_support::TempHome home;
    const std::string path = home.File("secret.ini");
    ASSERT_EQ(platform::WritePrivateFileAtomically(path, "pin=1234\r\n"), 0);
    std::string text;
    EXPECT_EQ(platform::ReadPrivateFile(path, text), 0);
    EXPECT_EQ(text, "pin=1234\r\n");

    struct Case {
        const wchar_t* dacl;
        int expected;  // (Wine merges a DACL set later with the one before, so only widening is tried)
    } cases[] = {
        {L"D:P(A;;FA;;;OW)(A;;FR;;;WD)", EPERM},  // everyone may read
        {L"D:P(A;;FA;;;OW)(A;;FA;;;BU)", EPERM},  // the machine's users
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(SetDacl(path, c.dacl));
        text = "left over";
        EXPECT_EQ(platform::ReadPrivateFile(path, text), c.expected) << Dacl(path);
        EXPECT_EQ(text, "") << "nothing read from an exposed file";
    }
    // written again, the file is private again
    ASSERT_EQ(platform::WritePrivateFileAtomically(path, "pin=5678\r\n"), 0);
    EXPECT_EQ(platform::ReadPrivateFile(path, text), 0);
    EXPECT_EQ(text, "pin=5678\r\n");
}

// The trust anchor: others may read it, but a right to change it that anyone but its owner holds
// refuses it.
TEST(PrivateFileWin, AFileOthersMayChangeIsNotReadAsTheOwners) {
    testing_support::TempHome home;
    const std::string path = home.File("port.cer");
    ASSERT_EQ(platform::WritePrivateFileAtomically(path, "cert"), 0);
    std::string text;
    ASSERT_TRUE(SetDacl(path, L"D:P(A;;FA;;;OW)(A;;FR;;;WD)"));
    EXPECT_EQ(platform::ReadOwnerWrittenFile(path, text), 0) << Dacl(path);
    EXPECT_EQ(text, "cert");
    // (widening only, as above; Wine keeps what the file's mode can hold, so everyone it is)
    ASSERT_TRUE(SetDacl(path, L"D:P(A;;FA;;;OW)(A;;FRFW;;;WD)"));
    text = "left over";
    EXPECT_EQ(platform::ReadOwnerWrittenFile(path, text), EPERM) << "everyone may write it: " << Dacl(path);
    EXPECT_EQ(text, "");
}
