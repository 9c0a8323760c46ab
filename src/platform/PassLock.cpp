/*
 * Keeps passes apart with an operating-system lock on a file and uses the file's text only to name
 * the holder. Acquire opens the file, tries the lock at intervals until it succeeds or the time is
 * up, and writes the holder line once the lock is its own. Release empties the file before giving
 * the lock back. PassLockHeld asks through a handle of its own, and Acquire uses it to name the
 * holder when it gives up.
 */
#include "platform/PassLock.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <utility>

#include "platform/FileSystem.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

constexpr auto kRetryEvery = std::chrono::milliseconds(50);

std::string ProgramName() {
#ifdef _WIN32
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string p(path, n);
    std::size_t cut = p.find_last_of("\\/");
    return cut == std::string::npos ? p : p.substr(cut + 1);
#else
    return program_invocation_short_name;
#endif
}

int ProcessId() {
#ifdef _WIN32
    return static_cast<int>(GetCurrentProcessId());
#else
    return static_cast<int>(::getpid());
#endif
}

std::string HolderLine() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
#ifdef _WIN32
    localtime_s(&t, &now);
#else
    localtime_r(&now, &t);
#endif
    char when[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 print as 2024/03.
    std::snprintf(when, sizeof when, "%04d/%02d/%02d-%02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    std::string name = ProgramName();
    // A line break inside the name would make FirstLine cut the holder line short.
    for (char& c : name)
        if (c == '\r' || c == '\n') c = ' ';
    return "pid=" + std::to_string(ProcessId()) + " program=" + name + " started=" + when + "\r\n";
}

std::string FirstLine(std::string text) {
    std::size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
    return text;
}

// "run/send.lock" gives "run"; a bare file name gives an empty string, for which Acquire creates
// no directory.
std::string DirectoryOf(std::string_view path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

#ifdef _WIN32
// The byte locked: far past any holder line, so the line can be read while the lock is held.
constexpr DWORD kLockOffsetHigh = 0x40000000;

// Fails at once when the byte is taken, leaving the waiting to Acquire. Unlock must name the same
// offset and length, here one byte at 0x40000000 * 2^32 = 2^62.
bool TryLock(HANDLE h) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    return LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

void Unlock(HANDLE h) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(h, 0, 1, 0, &at);
}

// Without `create` a missing file stays missing, so merely asking about a lock leaves nothing
// behind.
HANDLE OpenLockFile(const std::string& path, bool create) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void WriteLine(HANDLE h, const std::string& line) {
    SetFilePointer(h, 0, nullptr, FILE_BEGIN);
    SetEndOfFile(h);
    DWORD written = 0;
    if (!line.empty()) WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}
#else
// A length of 0 reaches to the end of the file however far it grows, so emptying and rewriting the
// line never moves the lock's range. The zeroed l_pid is required by the F_OFD commands.
flock Whole(short type) {
    flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0;
    return l;
}

// Failures are not reported, since the line only names the holder and the lock does not depend on
// it.
void WriteLine(int fd, const std::string& line) {
    if (::ftruncate(fd, 0) != 0) return;
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::pwrite(fd, line.data() + done, line.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}
#endif

}  // namespace

std::string PassLockPath(std::string_view homeDir, PassKind kind) {
    std::string dir(homeDir);
    // "/a" and "/a/" both lead to "/a/run/send.lock"; an empty home gives a path relative to the
    // current directory.
    if (!dir.empty() && dir.back() != kPathSep) dir += kPathSep;
    return dir + "run" + kPathSep + (kind == PassKind::Send ? "send.lock" : "receive.lock");
}

// The source is left with kNoHandle, so its destructor does not release the lock that moved here.
PassLock::PassLock(PassLock&& other) noexcept : handle_(std::exchange(other.handle_, kNoHandle)) {}

PassLock& PassLock::operator=(PassLock&& other) noexcept {
    // Without this test a self-move would release the lock it is meant to keep.
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, kNoHandle);
    }
    return *this;
}

int PassLock::Acquire(std::string_view path, int waitMs, std::string* holder) {
    // A lock already held by this object is given up first, even if the new attempt then fails.
    // Kept open, its handle would block the new one on the same file.
    Release();
    std::string p(path);
    // The result is not looked at: if the directory is still missing, opening the file below fails
    // and reports it.
    if (std::string dir = DirectoryOf(p); !dir.empty()) CreateDirectories(dir);
    // The steady clock keeps the wait right when the system time is changed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs < 0 ? 0 : waitMs);
#ifdef _WIN32
    HANDLE h = OpenLockFile(p, true);
    if (h == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
    while (!TryLock(h)) {
        if (waitMs >= 0 && std::chrono::steady_clock::now() >= until) {
            CloseHandle(h);
            if (holder) PassLockHeld(p, *holder);
            return kPassLockHeld;
        }
        std::this_thread::sleep_for(kRetryEvery);
    }
#else
    int h = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (h < 0) return errno;
    for (;;) {
        flock l = Whole(F_WRLCK);
        if (::fcntl(h, F_OFD_SETLK, &l) == 0) break;
        int e = errno;
        // EAGAIN and EACCES mean that another open description holds the lock, and EINTR that a
        // signal came; these are tried again, while other errors end the attempt.
        if (e != EAGAIN && e != EACCES && e != EINTR) {
            ::close(h);
            return e;
        }
        // The time is checked only after a failed try, so even a wait of 0 makes one. With waitMs
        // 120 the tries fall at about 0, 50, 100 and 150 ms, and the last one gives up.
        if (waitMs >= 0 && std::chrono::steady_clock::now() >= until) {
            ::close(h);
            // The holder may have finished since the last try; `holder` is then empty although the
            // result is still kPassLockHeld.
            if (holder) PassLockHeld(p, *holder);
            return kPassLockHeld;
        }
        std::this_thread::sleep_for(kRetryEvery);
    }
#endif
    handle_ = h;
    // Written only under the lock, so a waiting program cannot overwrite the holder's line.
    WriteLine(h, HolderLine());
    return 0;
}

void PassLock::Release() {
    if (handle_ == kNoHandle) return;
    // emptied while still held, so no reader finds a line of a holder that has gone
    WriteLine(handle_, std::string());
#ifdef _WIN32
    Unlock(handle_);
    CloseHandle(handle_);
#else
    ::close(handle_);  // the last descriptor of the description: the kernel drops the lock
#endif
    handle_ = kNoHandle;
}

bool PassLockHeld(std::string_view path, std::string& holder) {
    holder.clear();
    std::string p(path);
#ifdef _WIN32
    HANDLE h = OpenLockFile(p, false);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The try is itself the test: if it succeeds the lock was free and is given back at once.
    bool held = !TryLock(h);
    if (!held) Unlock(h);
    CloseHandle(h);
#else
    int h = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (h < 0) return false;
    flock l = Whole(F_WRLCK);
    // F_OFD_GETLK takes nothing: it sets l_type to F_UNLCK when the lock could be had, and
    // otherwise describes the one in the way.
    bool held = ::fcntl(h, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    ::close(h);
#endif
    if (!held) return false;
    std::string text;
    // The lock alone decides the result. A holder that has not yet written its line, or a file
    // that cannot be read, still gives true with an empty `holder`.
    if (ReadWholeFile(p, text) == 0) holder = FirstLine(std::move(text));
    return true;
}

}  // namespace platform
