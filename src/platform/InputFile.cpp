// The reader's file on POSIX; what reading does alike on every system is InputFileRead.cpp.
#include "platform/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileStatusOf.h"

namespace platform {

void InputFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    position_ = 0;
}

int InputFile::Open(std::string_view path) {
    Close();
    fd_ = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    return fd_ < 0 ? errno : 0;
}

int InputFile::OpenRegular(std::string_view path, FileKind& kind) {
    Close();
    std::string p(path);
    FileStatus named;
    if (int e = StatusAt(AT_FDCWD, p.c_str(), AT_SYMLINK_NOFOLLOW, named)) return e;
    kind = named.kind;
    if (kind != FileKind::Regular) return kNotRegularFile;
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        int e = errno;
        if (e == ELOOP) {  // a link put in its place since the look
            kind = FileKind::Link;
            return kNotRegularFile;
        }
        return e;
    }
    FileStatus opened;
    // The empty name with AT_EMPTY_PATH asks about the descriptor itself, so a rename since the
    // open cannot change the answer.
    if (int e = StatusAt(fd, "", AT_EMPTY_PATH, opened)) {
        ::close(fd);
        return e;
    }
    kind = opened.kind;
    if (kind != FileKind::Regular) {
        ::close(fd);
        return kNotRegularFile;
    }
    // reads of a regular file never wait; the flag only served the open
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Stored only after the last check: each earlier return leaves the object closed.
    fd_ = fd;
    return 0;
}

int InputFile::Status(FileStatus& out) const {
    if (fd_ < 0) return EBADF;
    return StatusAt(fd_, "", AT_EMPTY_PATH, out);
}

int InputFile::ReadAt(std::int64_t at, char* into, std::size_t want, std::size_t& got) const {
    for (;;) {
        ssize_t n = ::pread(fd_, into, want, static_cast<off_t>(at));
        if (n >= 0) {
            got = static_cast<std::size_t>(n);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

int InputFile::Length(std::uint64_t& length) const {
    if (fd_ < 0) return EBADF;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return errno;
    length = static_cast<std::uint64_t>(st.st_size);
    return 0;
}

}  // namespace platform
