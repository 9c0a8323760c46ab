#pragma once
// A file opened for reading within one operation, as the readers of the logs and settings use it: open,
// position, read, close (when the object goes away). Positions are byte offsets from the file's start.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/FileStatus.h"

namespace platform {

// OpenRegular: the path names a link, directory, FIFO, device or socket.
inline constexpr int kNotRegularFile = -1;

class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Opens `path` for reading; 0 or the error (ENOENT when missing).
    int Open(std::string_view path);
    // Opens `path` for reading only when it is a regular file: the name is looked at first without
    // following a link, and only a regular file is opened, without following a link and without
    // waiting (a FIFO that took its place meanwhile does not block), then checked once more through
    // the open descriptor. `kind` tells what the path named. Returns 0, kNotRegularFile (nothing
    // opened; the file was never read), or the error of looking or opening (ENOENT when missing).
    int OpenRegular(std::string_view path, FileKind& kind);
    // The status of the open file, through its descriptor (a rename or a new file under its name does
    // not change what it describes); 0 or the error.
    int Status(FileStatus& out) const;
    // Moves to `offset`; EINVAL for a negative offset. Past the end is allowed (reads give nothing).
    int Seek(std::int64_t offset);
    // Reads at most `maxBytes` from the current position into `out` (empty at the end); 0 or the error.
    int Read(std::size_t maxBytes, std::string& out);
    // The file's length in bytes; 0 or the error.
    int Length(std::uint64_t& length) const;
    std::int64_t Position() const { return position_; }
    void Close();

  private:
    // Reads at most `want` bytes at `at` into `into`, once; `got` is 0 at the end. 0 or the error.
    // The system's positioned read, which leaves the descriptor's own position alone.
    int ReadAt(std::int64_t at, char* into, std::size_t want, std::size_t& got) const;

    int fd_ = -1;
    std::int64_t position_ = 0;
#ifdef _WIN32
    // the volume the file was opened on, which an open file never leaves (Wine forgets it for a handle
    // whose file was renamed)
    std::uint64_t device_ = 0;
#endif
};

}  // namespace platform
