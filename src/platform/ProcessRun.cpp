// What a process handle does alike on every system: moving it, letting it go, and running a program
// to its end. Process.cpp and ProcessWin.cpp start, wait for and end it the system's way.
#include <cerrno>

#include "platform/Process.h"

namespace platform {

Process::Process(Process&& other) noexcept : pid_(other.pid_) {
    other.pid_ = -1;
}

Process& Process::operator=(Process&& other) noexcept {
    if (this != &other) {
        LetGo();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

Process::~Process() {
    LetGo();
}

int RunAndWait(const ProcessSpec& spec, int timeoutMs, int& exitCode) {
    Process p;
    if (int e = p.Start(spec)) return e;
    int r = p.Wait(timeoutMs, exitCode);
    if (r == ETIMEDOUT) {
        p.Terminate();
        return ETIMEDOUT;
    }
    return r;
}

int StartDetached(const ProcessSpec& spec) {
    Process p;
    // its handle going away hands the child to the background reaper (Windows: closes its handles
    // once it ended)
    return p.Start(spec);
}

}  // namespace platform
