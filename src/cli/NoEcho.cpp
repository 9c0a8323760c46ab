/*
 * Switches the terminal's echo off in the constructor and puts the saved settings back in the
 * destructor; TCSAFLUSH drops typed input not yet read at both moments.
 */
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
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
}

NoEcho::~NoEcho() {
    if (!active_) return;
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The Enter that ended the secret was not echoed, so the line is ended here.
    std::fputc('\n', stderr);
}

}  // namespace cli
