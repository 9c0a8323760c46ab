#pragma once
// The station's own small logger for the channel monitor and the configuration tool:
//   moduleDir + "log/" + module + "/" + YYYYMMDD + ".log"   (platform::HomeLayout::AuxLog)
// one line per entry, prefixed "hhmmss!program.pid : ". Safe to call from the monitor's worker
// thread: each call opens and closes the file by itself.
#include <mutex>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace logs {

// WriteAuxLog's result when the file can be neither opened nor created.
inline constexpr int kAuxLogOpenFailed = -10;

class AuxLog {
  public:
    // `moduleDir` is the program's directory (ending with the separator). The clock must outlive this.
    AuxLog(std::string moduleDir, const platform::Clock& clock);

    // Appends one entry. Returns 0, or kAuxLogOpenFailed when the file cannot be opened even after
    // creating the module's directory (one level).
    int WriteAuxLog(std::string_view module, const char* format, ...)
        __attribute__((format(gnu_printf, 3, 4)));
    int VWriteAuxLog(std::string_view module, const char* format, va_list args);

    // The file an entry of `module` goes to today.
    std::string PathFor(std::string_view module) const;

  private:
    std::string moduleDir_;
    const platform::Clock& clock_;
    std::mutex lock_;
    bool identified_ = false;  // program name and process id are taken at the first successful open
    std::string programName_;
    int processId_ = 0;
};

}  // namespace logs
