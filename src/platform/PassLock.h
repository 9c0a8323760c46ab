#pragma once
// One send pass and one receive pass per home at a time, whoever starts them (the console's timers,
// stationctl, a script). A pass holds an operating-system lock on its lock file for its whole run:
// <home>/run/send.lock or <home>/run/receive.lock. The kernel gives the lock back when the holder ends
// in any way, a kill or a crash included, so no stale lock outlives its process; the file itself stays.
//
// While the lock is held the file holds one line naming the holder,
//   pid=<pid> program=<name> started=YYYY/MM/DD-hh:mm:ss
// (the start of the pass, local time) and a line end; it is emptied when the lock is given back. A
// file left with a line by a killed holder is not held: only the lock tells, the line only names.
//
// POSIX: an open-file-description lock (fcntl F_OFD_SETLK), which also keeps two passes of one
// process apart and can be tested without being taken (F_OFD_GETLK). Windows: LockFileEx on one byte
// far past the line, so the line stays readable while the lock is held.
#include <string>
#include <string_view>

namespace platform {

enum class PassKind { Send, Receive };

// The lock file of a kind of pass in a home (given with or without its trailing separator).
std::string PassLockPath(std::string_view homeDir, PassKind kind);

// Results of PassLock::Acquire besides 0 (taken) and other error numbers.
inline constexpr int kPassLockHeld = -1;  // another holder has it (still so after the wait)

class PassLock {
  public:
    PassLock() = default;
    ~PassLock() { Release(); }
    PassLock(const PassLock&) = delete;
    PassLock& operator=(const PassLock&) = delete;
    PassLock(PassLock&& other) noexcept;
    PassLock& operator=(PassLock&& other) noexcept;

    // Takes the lock of `path`, creating the file and its directory when missing, and writes the
    // holder line. When it is held elsewhere, tries again until `waitMs` milliseconds have passed (0:
    // one try only; negative: for ever). Returns 0 when taken, kPassLockHeld with the holder's line in
    // `holder` (empty when it cannot be read), or the error number of making or opening the file.
    int Acquire(std::string_view path, int waitMs, std::string* holder = nullptr);
    // Empties the file and gives the lock back; nothing when not held.
    void Release();
    bool Held() const { return handle_ != kNoHandle; }

  private:
#ifdef _WIN32
    using Handle = void*;
    static constexpr Handle kNoHandle = nullptr;
#else
    using Handle = int;
    static constexpr Handle kNoHandle = -1;
#endif
    Handle handle_ = kNoHandle;
};

// Tells, without taking the lock (on Windows: taking it for an instant), whether the lock of `path`
// is held now, and by whom: `holder` gets the file's line without its line end (empty when there is
// none yet, or the lock is free). A missing file is a free lock.
bool PassLockHeld(std::string_view path, std::string& holder);

}  // namespace platform
