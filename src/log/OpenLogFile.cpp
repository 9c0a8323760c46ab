#include "log/OpenLogFile.h"

#include <cerrno>

#include "platform/FileSystem.h"

namespace logs {
namespace {

// How often, at most, the path of an open log is looked up to see whether it was renamed away.
// Removing the file is seen at the next line, by the open file itself.
constexpr std::uint64_t kPathCheckMs = 1000;

}  // namespace

int OpenLogFile::Open(const std::string& dir, const std::string& path, std::uint64_t tick) {
    checkedAt_ = tick;
    int e = file_.Open(path);
    if (e == ENOENT && platform::CreateDirectories(dir) == 0) e = file_.Open(path);
    return e;
}

int OpenLogFile::Write(const std::string& dir, const std::string& path, std::string_view line,
                       std::uint64_t tick) {
    bool reopen = !file_.IsOpen() || file_.Path() != path || !file_.HasName();
    if (!reopen && tick - checkedAt_ >= kPathCheckMs) {
        checkedAt_ = tick;
        reopen = !file_.StillAtPath();
    }
    if (reopen) {
        if (int e = Open(dir, path, tick); e != 0) return e;
    }
    int e = file_.Append(line);
    if (e != 0) file_.Close();
    return e;
}

}  // namespace logs
