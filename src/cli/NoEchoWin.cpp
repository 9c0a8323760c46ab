/*
 * Clears the echo bit of the console's input mode for as long as an active object lives; the mode
 * found before sits in one file-wide variable, which the destructor writes back.
 */
#include <windows.h>

#include <cstdio>

#include "cli/NoEcho.h"

namespace cli {
namespace {

DWORD saved = 0;

}  // namespace

NoEcho::NoEcho() {
    HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    active_ = ::GetConsoleMode(in, &saved) != FALSE;  // fails when standard input is no console
    // Only the echo bit is cleared, so line editing and the other mode bits stay as they were.
    if (active_ && !::SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT))) {
        failed_ = true;
        active_ = false;
    }
}

NoEcho::~NoEcho() {
    if (!active_) return;
    if (!::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), saved))
        std::fputs("\nstationctl: the console's echo could not be turned back on", stderr);
    std::fputc('\n', stderr);
}

}  // namespace cli
