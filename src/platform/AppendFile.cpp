#include "platform/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileStatusOf.h"

namespace platform {

AppendFile::AppendFile(AppendFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), id_(other.id_) {
    other.fd_ = -1;
    other.path_.clear();
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        id_ = other.id_;
        other.fd_ = -1;
        other.path_.clear();
    }
    return *this;
}

AppendFile::~AppendFile() {
    Close();
}

int AppendFile::Open(std::string_view path) {
    Close();
    std::string p(path);
    // close-on-exec: a program the station starts must not hold the day log open; no following a link
    // planted under the log's name
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno;
    FileStatus st;
    if (int e = StatusAt(fd, "", AT_EMPTY_PATH, st); e != 0) {
        ::close(fd);
        return e;
    }
    fd_ = fd;
    path_ = std::move(p);
    id_ = st.id;
    return 0;
}

void AppendFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
    id_ = {};
}

bool AppendFile::IsOpen() const {
    return fd_ >= 0;
}

int AppendFile::Append(std::string_view data) {
    if (fd_ < 0) return EBADF;
    // One write: with O_APPEND the kernel puts the whole of it at the end at once. A short write (a
    // full disk) is not continued, since a second write could land behind another process's line.
    for (;;) {
        ssize_t n = ::write(fd_, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        return static_cast<std::size_t>(n) == data.size() ? 0 : ENOSPC;
    }
}

bool AppendFile::HasName() const {
    if (fd_ < 0) return true;
    struct stat st {};
    return ::fstat(fd_, &st) != 0 || st.st_nlink > 0;
}

bool AppendFile::StillAtPath() const {
    if (fd_ < 0) return true;
    FileStatus st;
    return StatNoFollow(path_, st) == 0 && st.id == id_;
}

}  // namespace platform
