#pragma once
// What the fuzz programs share: one temporary home per run (the inputs that the station reads from
// files are written into it, the same directory reused for every input), a clock that stands still,
// and day logs that go nowhere, so that hours of fuzzing exercise the log lines without filling a disk.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FixedClock.h"

namespace fuzz {

class FuzzHome {
  public:
    // Makes the directory below $FUZZ_TMPDIR, else /dev/shm when present, else the system's temp
    // directory; aborts when it cannot, as no input could be run, and when RequireGbkLiterals does.
    FuzzHome();
    ~FuzzHome();
    FuzzHome(const FuzzHome&) = delete;
    FuzzHome& operator=(const FuzzHome&) = delete;

    // The directory without and with its trailing separator, and a path below it.
    const std::string& Path() const { return path_; }
    std::string Dir() const { return path_ + "/"; }
    std::string File(std::string_view rel) const { return Dir() + std::string(rel); }

    // Writes a file below the home, creating its directories; aborts on failure.
    void Write(std::string_view rel, std::string_view data) const;
    // Removes every file directly in the directory `rel` (not the directory), so that files one input
    // leaves behind do not change how the next one runs.
    void Empty(std::string_view rel) const;
    // Points today's day log of `module` at /dev/null.
    void SilenceDayLog(std::string_view module) const;
    // Points the file at `path` (a log the code appends to) at /dev/null.
    void Silence(std::string_view path) const;
    // Makes the home the working directory, for code that writes below it (the check log). Called from
    // LLVMFuzzerInitialize with its arguments: libFuzzer reads them only afterwards, so the program,
    // corpus and artefact paths among them are made absolute first. Aborts when the home cannot be entered.
    void Enter(int* argc, char*** argv) const;

    // 2026-05-06 09:00:00 for as long as the run lasts.
    const platform::FixedClock& Clock() const { return clock_; }

  private:
    std::string path_;
    platform::FixedClock clock_;
};

// Aborts unless the station's literals were compiled to GBK (a build that skipped the conversion
// would fuzz a different program).
void RequireGbkLiterals();

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
