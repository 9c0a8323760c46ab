// Starting programs on Windows: CreateProcess with an argument vector, batch scripts through cmd.exe,
// the environment and working directory handed on, a runaway ended with everything it started.
#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>

#include "platform/Process.h"
#include "support/TempHome.h"

using namespace platform;

namespace {

// A script that prints each of its arguments as it arrived (in the quotes it was given), between bars.
constexpr const char* kEchoArgs =
    "@echo off\r\n:next\r\nif [%1]==[] goto end\r\necho ^|%1^|\r\nshift\r\ngoto next\r\n:end\r\n";

}  // namespace

TEST(ProcessWin, RunsABatchScriptWithItsArgumentsAsTheyAre) {
    testing_support::TempHome home;
    home.Write("args.bat", kEchoArgs);
    ProcessSpec spec{{home.File("args.bat"), "a&b", "c d", "x|y>z"}, home.Path(), {}, home.File("out.txt")};
    int code = -1;
    ASSERT_EQ(RunAndWait(spec, 20000, code), 0);
    EXPECT_EQ(code, 0);
    // cmd.exe's own metacharacters arrive as text: nothing ran, nothing was redirected
    EXPECT_EQ(home.Read("out.txt"), "|\"a&b\"|\r\n|\"c d\"|\r\n|\"x|y>z\"|\r\n");
    EXPECT_FALSE(home.Exists("z"));
}

TEST(ProcessWin, RefusesABatchArgumentThatCmdWouldExpand) {
    testing_support::TempHome home;
    home.Write("args.bat", kEchoArgs);
    int code = -1;
    for (const char* arg : {"%PATH%", "a\"&calc", "!x!", "line\r\nnext"}) {
        ProcessSpec spec{{home.File("args.bat"), arg}, home.Path(), {}, home.File("out.txt")};
        EXPECT_EQ(RunAndWait(spec, 20000, code), EINVAL) << arg;
    }
    EXPECT_FALSE(home.Exists("out.txt")) << "nothing was started";
}

TEST(ProcessWin, ReportsExitCodeMissingProgramAndTimeout) {
    testing_support::TempHome home;
    home.Write("exit3.cmd", "@exit /b 3\r\n");
    int code = -1;
    ProcessSpec fail{{home.File("exit3.cmd")}, "", {}, ""};
    ASSERT_EQ(RunAndWait(fail, 20000, code), 0);
    EXPECT_EQ(code, 3);
    ProcessSpec missing{{"no-such-program-here"}, "", {}, ""};
    EXPECT_EQ(RunAndWait(missing, 20000, code), ENOENT);
    // the script's own child (ping) is ended with it: the job object takes both
    home.Write("slow.bat", "@ping -n 60 127.0.0.1 >NUL\r\n");
    ProcessSpec slow{{home.File("slow.bat")}, "", {}, ""};
    EXPECT_EQ(RunAndWait(slow, 500, code), ETIMEDOUT);
}

TEST(ProcessWin, PassesEnvironmentAndWorkingDirectory) {
    testing_support::TempHome home;
    home.Write("show.bat", "@echo %STATION_X%\r\n@cd\r\n");
    home.Write("sub/keep.txt", "");
    // a program named without its extension is found as Windows finds it, .bat included
    ProcessSpec spec{{home.File("show")}, home.File("sub"), {{"STATION_X", "value"}}, home.File("out.txt")};
    int code = -1;
    ASSERT_EQ(RunAndWait(spec, 20000, code), 0);
    std::string out = home.Read("out.txt");
    ASSERT_NE(out.find("\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.substr(0, out.find('\r')), "value");
    // cd prints the directory with backslashes
    std::string dir = out.substr(out.find('\n') + 1);
    EXPECT_NE(dir.find("sub\r\n"), std::string::npos) << dir;
}

TEST(ProcessWin, PrintsWhereTheCallersStandardErrorGoesWhenAskedToAndNowhereWithoutOne) {
    testing_support::TempHome home;
    home.Write("say.bat", "@echo said\r\n");
    // this program's standard error for a moment: a file, as a service's log or a redirection gives it
    HANDLE file = ::CreateFileW(std::filesystem::path(home.File("stderr.txt")).wstring().c_str(),
                                GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HANDLE own = ::GetStdHandle(STD_ERROR_HANDLE);
    ::SetStdHandle(STD_ERROR_HANDLE, file);
    ProcessSpec spec{{home.File("say.bat")}, "", {}, kCallersStandardError};
    int code = -1;
    int started = RunAndWait(spec, 20000, code);
    ::SetStdHandle(STD_ERROR_HANDLE, nullptr);  // as in a service: none
    int withoutOne = RunAndWait(spec, 20000, code);
    ::SetStdHandle(STD_ERROR_HANDLE, own);
    ::CloseHandle(file);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(withoutOne, 0) << "no standard error is the null device, not a failure";
    EXPECT_EQ(home.Read("stderr.txt"), "said\r\n");
}
