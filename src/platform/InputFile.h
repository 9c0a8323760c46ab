#pragma once
// A file opened for reading within one operation, as the readers of the logs and settings use it: open,
// position, read, close (when the object goes away). Positions are byte offsets from the file's start.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class InputFile {
  public:
    InputFile() = default;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // Opens `path` for reading; 0 or the error (ENOENT when missing).
    int Open(std::string_view path);
    // Moves to `offset`; EINVAL for a negative offset. Past the end is allowed (reads give nothing).
    int Seek(std::int64_t offset);
    // Reads at most `maxBytes` from the current position into `out` (empty at the end); 0 or the error.
    int Read(std::size_t maxBytes, std::string& out);
    // The file's length in bytes; 0 or the error.
    int Length(std::uint64_t& length) const;
    std::int64_t Position() const { return position_; }
    void Close();

  private:
    int fd_ = -1;
    std::int64_t position_ = 0;
};

}  // namespace platform
