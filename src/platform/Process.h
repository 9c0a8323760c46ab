#pragma once
// Starting programs without a shell: an argument vector goes straight to posix_spawn, so no text from
// outside can change what runs. Windows would start them with a hidden console; here there is none.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct ProcessSpec {
    std::vector<std::string> argv;  // argv[0] is the program: a path, or a name looked up on PATH
    std::string workingDirectory;   // empty: the caller's
    std::vector<std::pair<std::string, std::string>> environment;  // added to / replacing the caller's
    std::string outputFile;  // stdout and stderr go here (appended); empty: /dev/null
};

// As ProcessSpec::outputFile: the child prints where the caller's own standard error goes (a console,
// a pipe, a service's log). POSIX opens the name; Windows has no such file and passes the caller's
// standard error handle on instead (the null device when the caller has none).
inline constexpr const char* kCallersStandardError = "/dev/stderr";

class Process {
  public:
    Process() = default;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    // A process still running when its handle goes away is left running and reaped in the background.
    ~Process();

    // Starts the program; 0 or the error (ENOENT when the program is not found).
    int Start(const ProcessSpec& spec);
    // Waits at most timeoutMs (negative: for ever). Returns 0 when it ended (exitCode set: its exit
    // status, or 128 + signal), ETIMEDOUT when it still runs, or another error.
    int Wait(int timeoutMs, int& exitCode);
    // Ends the process (SIGTERM, then SIGKILL after a short grace) and reaps it; 0 or the error.
    int Terminate();
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }

  private:
    // Hands a child still running to the system's background reaper and forgets it.
    void LetGo();

    pid_t pid_ = -1;
};

// Starts, waits at most timeoutMs, terminates on overrun. Returns 0 (exitCode set), ETIMEDOUT after
// terminating it, or the start error.
int RunAndWait(const ProcessSpec& spec, int timeoutMs, int& exitCode);

// Starts and does not wait; the child is reaped in the background. 0 or the start error.
int StartDetached(const ProcessSpec& spec);

}  // namespace platform
