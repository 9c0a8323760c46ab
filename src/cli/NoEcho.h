#pragma once
// Turns the terminal's echo off while a secret is typed, and back on when the object goes. One at a
// time: the terminal's settings before are kept by the implementation (termios, or a console mode).

namespace cli {

class NoEcho {
  public:
    NoEcho();
    ~NoEcho();
    NoEcho(const NoEcho&) = delete;
    NoEcho& operator=(const NoEcho&) = delete;
    // False when standard input is no terminal (nothing was changed).
    bool Active() const { return active_; }
    // True when standard input is a terminal whose echo could not be turned off: what is typed would
    // show, so no secret may be read from it.
    bool Failed() const { return failed_; }

  private:
    bool active_ = false;
    bool failed_ = false;
};

}  // namespace cli
