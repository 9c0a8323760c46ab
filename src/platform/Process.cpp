// Starting, waiting for and ending a program on POSIX; what a handle does alike on every system is
// ProcessRun.cpp.
#include "platform/Process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// Collects the exit status of a child nobody will wait for, so that it does not stay a zombie. The
// thread holds its own copy of the pid and may outlive the Process object.
void ReapInBackground(pid_t pid) {
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// An exit with 3 gives 3; a death by SIGKILL (9) gives 128 + 9 = 137, as shells report it.
int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Inherited variables that the spec also sets are left out before the spec's own are appended, so
// the child does not see both values.
std::vector<std::string> BuildEnvironment(const ProcessSpec& spec) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        auto eq = entry.find('=');
        std::string name = entry.substr(0, eq);
        bool replaced = false;
        for (const auto& [k, v] : spec.environment) replaced = replaced || k == name;
        if (!replaced) env.push_back(std::move(entry));
    }
    for (const auto& [k, v] : spec.environment) env.push_back(k + "=" + v);
    return env;
}

}  // namespace

// Gives up the child without ending it; Wait and Terminate then return ECHILD.
void Process::LetGo() {
    if (pid_ > 0) ReapInBackground(pid_);
    pid_ = -1;
}

int Process::Start(const ProcessSpec& spec) {
    if (spec.argv.empty()) return EINVAL;
    std::vector<char*> argv;
    for (const auto& a : spec.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore = BuildEnvironment(spec);
    std::vector<char*> envp;
    // These pointers reach into envStore, which must stay unchanged until the spawn returns.
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const char* out = spec.outputFile.empty() ? "/dev/null" : spec.outputFile.c_str();
    // The child carries out these actions in the order added: stderr copies the stdout opened
    // here, and a relative output path is resolved before the working directory changes.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    if (!spec.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, spec.workingDirectory.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // a new process group, so Terminate() reaches what a script starts as well
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a group numbered like the child's pid, which is why Terminate can signal
    // -pid_.
    posix_spawnattr_setpgroup(&attr, 0);

    pid_t pid = -1;
    int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return rc;
    pid_ = pid;
    return 0;
}

// A negative timeout blocks in waitpid; otherwise the child is polled every 20 ms, at least once
// even for 0. After ETIMEDOUT the pid is kept, so the caller can wait again or terminate.
int Process::Wait(int timeoutMs, int& exitCode) {
    if (pid_ <= 0) return ECHILD;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(pid_, &status, timeoutMs < 0 ? 0 : WNOHANG);
        if (r == pid_) {
            exitCode = ExitCodeOf(status);
            // Once reaped, the number may be given to another process, so it must not be signalled
            // again.
            pid_ = -1;
            return 0;
        }
        if (r < 0 && errno != EINTR) return errno;
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return ETIMEDOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Asks with SIGTERM, allows two seconds, then sends SIGKILL and waits without limit. The exit code
// is dropped.
int Process::Terminate() {
    if (pid_ <= 0) return ECHILD;
    ::kill(-pid_, SIGTERM);
    int code = 0;
    if (Wait(2000, code) == 0) return 0;
    ::kill(-pid_, SIGKILL);
    return Wait(-1, code);
}

}  // namespace platform
