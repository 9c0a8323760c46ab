#pragma once
// A file kept open for appending, for a writer of many short lines (the day log): each Append is one
// write at the file's end (O_APPEND; on Windows FILE_APPEND_DATA), so a reader following the file sees
// every line whole as soon as it is written and two processes appending to it never mix inside a line.
// The file is shared for reading, writing, renaming and deleting while it is open, as the POSIX side
// never stops another program from touching it. One object is used by one thread at a time.
#include <string>
#include <string_view>

#include "platform/FileStatus.h"

namespace platform {

class AppendFile {
  public:
    AppendFile() = default;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    AppendFile(AppendFile&& other) noexcept;
    AppendFile& operator=(AppendFile&& other) noexcept;
    ~AppendFile();

    // Opens `path` for appending, creating it when missing (its directory must exist); a file open
    // before is closed first. 0 or the error (ENOENT when the directory is missing).
    int Open(std::string_view path);
    void Close();
    bool IsOpen() const;
    // The path it was opened under; empty when closed.
    const std::string& Path() const { return path_; }

    // Writes `data` at the end of the file in one write call. 0 or the error.
    int Append(std::string_view data);

    // False once the open file has no name left (someone removed it): what is appended then is seen
    // by nobody. Asks the open file only, so it is cheap enough before every write. True when closed.
    bool HasName() const;
    // True while `Path()` still names the open file: false after the file was removed, or renamed and
    // perhaps replaced by another file of that name. Looks the path up, so it is meant for an
    // occasional check.
    bool StillAtPath() const;

  private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::string path_;
    FileIdentity id_;
};

}  // namespace platform
