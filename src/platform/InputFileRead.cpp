// What the reader's file does alike on every system: positions of its own and reads that fill what
// was asked for. InputFile.cpp and InputFileWin.cpp hold the system's opening and reading.
#include <cerrno>

#include "platform/InputFile.h"

namespace platform {

InputFile::~InputFile() {
    Close();
}

int InputFile::Seek(std::int64_t offset) {
    if (fd_ < 0) return EBADF;
    if (offset < 0) return EINVAL;
    position_ = offset;
    return 0;
}

int InputFile::Read(std::size_t maxBytes, std::string& out) {
    out.clear();
    if (fd_ < 0) return EBADF;
    out.resize(maxBytes);
    std::size_t got = 0;
    while (got < maxBytes) {
        std::size_t n = 0;
        if (int e = ReadAt(position_ + static_cast<std::int64_t>(got), out.data() + got, maxBytes - got, n)) {
            out.clear();
            return e;
        }
        if (n == 0) break;
        got += n;
    }
    out.resize(got);
    position_ += static_cast<std::int64_t>(got);
    return 0;
}

}  // namespace platform
