#include "cli/NoEcho.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace cli {

namespace {

termios saved;

}  // namespace

NoEcho::NoEcho() {
    active_ = ::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (!active_) return;
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // tcsetattr succeeds when it made any of the changes: read back that echo is off
    termios now{};
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0 || ::tcgetattr(STDIN_FILENO, &now) != 0 ||
        (now.c_lflag & ECHO) != 0) {
        failed_ = true;
        active_ = false;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
}

NoEcho::~NoEcho() {
    if (!active_) return;
    if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved) != 0)
        std::fputs("\nstationctl: the terminal's echo could not be turned back on ('stty echo' does)",
                   stderr);
    std::fputc('\n', stderr);
}

}  // namespace cli
