#include <fcntl.h>
#include <io.h>
#include <windows.h>
// after <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "cli/Console.h"
#include "platform/OutsideText.h"

namespace cli {
namespace {

constexpr UINT kGbkCodePage = 936;

// The first call only measures; with -1 as the input length, its count includes the terminating
// NUL. A failed conversion gives an empty string.
std::string ToGbk(const wchar_t* wide) {
    int n = ::WideCharToMultiByte(kGbkCodePage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) ::WideCharToMultiByte(kGbkCodePage, 0, wide, -1, out.data(), n, nullptr, nullptr);
    if (!out.empty()) out.pop_back();  // the terminating NUL
    return out;
}

}  // namespace

void PrepareConsole() {
    ::SetConsoleOutputCP(kGbkCodePage);
    ::SetConsoleCP(kGbkCodePage);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int n = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
    // If the command line cannot be split, the narrow arguments serve unconverted.
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> args;
    for (int i = 0; i < n; ++i) args.push_back(ToGbk(wide[i]));
    ::LocalFree(wide);
    return args;
}

std::string ConsoleText(std::string_view gbk) {
    return platform::EscapeControlsForTerminal(gbk);
}

}  // namespace cli
