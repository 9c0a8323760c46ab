#pragma once
// Marks a test of Windows behaviour that Wine does not emulate: on Windows under Wine it is skipped
// and says why; on a real Windows and on POSIX it runs. Wine (8.0) never reports a file deleted while
// another handle holds it open: FILE_STANDARD_INFO.DeletePending stays FALSE, the link count 1 and the
// name in place until the last handle closes, so an open log cannot see its removal there.
#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/WinApi.h"  // windows.h without the macros that hide the station's names

namespace testing_support {

// True when the process runs under Wine, whose ntdll exports wine_get_version.
inline bool UnderWine() {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace testing_support

#define NOT_UNDER_WINE(why) \
    if (testing_support::UnderWine()) GTEST_SKIP() << "Wine does not emulate it: " << why
#else
#define NOT_UNDER_WINE(why) static_cast<void>(0)
#endif
