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
    if (active_) ::SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

NoEcho::~NoEcho() {
    if (!active_) return;
    ::SetConsoleMode(::GetStdHandle(STD_INPUT_HANDLE), saved);
    std::fputc('\n', stderr);
}

}  // namespace cli
