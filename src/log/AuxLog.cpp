/*
 * Appends one stamped line per entry to a module's log of the day. WriteAuxLog only packs its
 * arguments for VWriteAuxLog, which formats the text before taking the lock; the lock covers the
 * cached program identity and the append.
 */
#include "log/AuxLog.h"

#include <cstdarg>
#include <cstdio>

#include "log/TimeText.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/ProgramPath.h"
#include "platform/StringFormat.h"

namespace logs {

AuxLog::AuxLog(std::string moduleDir, const platform::Clock& clock)
    : moduleDir_(std::move(moduleDir)), clock_(clock) {}

std::string AuxLog::PathFor(std::string_view module) const {
    return platform::HomeLayout(moduleDir_).AuxLog(module, clock_.LocalNow());
}

int AuxLog::WriteAuxLog(std::string_view module, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = VWriteAuxLog(module, format, args);
    va_end(args);
    return r;
}

int AuxLog::VWriteAuxLog(std::string_view module, const char* format, va_list args) {
    platform::LocalTime t = clock_.LocalNow();
    std::string path = PathFor(module);
    std::string text = FormatV(format, args);
    std::lock_guard<std::mutex> g(lock_);
    if (!identified_) {
        programName_ = platform::ProgramBaseName();
        processId_ = platform::ProcessId();
    }
    // The finished text is joined on, not passed through Format, so percent signs in it are not
    // read again.
    std::string line =
        Format("%02d%02d%02d!%s.%d : ", t.hour, t.minute, t.second, programName_.c_str(), processId_) + text +
        "\r\n";
    int e = platform::AppendToFile(path, line);
    // The directory is created only after a failed append, which spares the usual entry that step;
    // the append is then tried once more.
    if (e != 0) {
        platform::CreateDirectory(platform::HomeLayout(moduleDir_).ModuleLogDir(module));
        e = platform::AppendToFile(path, line);
    }
    if (e != 0) return kAuxLogOpenFailed;
    identified_ = true;
    return 0;
}

}  // namespace logs
