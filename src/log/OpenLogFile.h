#pragma once
// A log file kept open between its lines (the day log, the check log): each line is one write at the
// file's end, so readers see it whole at once and writers of two processes never mix inside a line.
// It is opened again when the path changes (a new day), at once when the open file was removed, and at
// the first line a second or more after it was renamed away or replaced, so no line goes into a file
// nobody can see. Not locked: the caller serialises its use.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/AppendFile.h"

namespace logs {

class OpenLogFile {
  public:
    // Appends `line` to the file at `path`, opening it first when needed; a missing directory `dir` is
    // made then. `tick` is a millisecond tick count (platform::Clock::TickCount) that paces the look at
    // the path. 0 or the error; after an error the next line starts with a fresh open.
    int Write(const std::string& dir, const std::string& path, std::string_view line, std::uint64_t tick);
    void Close() { file_.Close(); }

  private:
    int Open(const std::string& dir, const std::string& path, std::uint64_t tick);

    platform::AppendFile file_;
    std::uint64_t checkedAt_ = 0;  // the tick count when the path was last looked up
};

}  // namespace logs
