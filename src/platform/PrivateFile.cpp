#include "platform/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/ProgramPath.h"

namespace platform {

int WritePrivateFileAtomically(std::string_view path, std::string_view data) {
    std::string target(path);
    std::string tmp = target + ".tmp" + std::to_string(ProcessId());
    // O_EXCL: never write into a file someone else placed there, with whatever mode it has
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    int e = 0;
    for (std::size_t done = 0; done < data.size() && e == 0;) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno != EINTR) e = errno;
            continue;
        }
        // write may accept less than asked: of 10000 bytes with 4096 taken, the next round sends
        // the 5904 left.
        done += static_cast<std::size_t>(n);
    }
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) e = errno;
    if (e != 0) ::unlink(tmp.c_str());
    return e;
}

namespace {

// Reads the open file whole when none of the `forbidden` mode bits are set and, with `ownOnly`, the
// running user owns it (else EPERM), and closes it.
int ReadCheckedFile(int fd, mode_t forbidden, bool ownOnly, std::string& out) {
    out.clear();
    struct stat st {};
    int e = ::fstat(fd, &st) == 0 ? 0 : errno;
    if (e == 0 && (st.st_mode & forbidden) != 0) e = EPERM;
    // another user who owns the file could read or change it whatever its mode says
    if (e == 0 && ownOnly && st.st_uid != ::geteuid()) e = EPERM;
    char buf[4096];
    while (e == 0) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) e = errno;
        if (n <= 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (e != 0) out.clear();
    return e;
}

}  // namespace

int ReadPrivateFile(std::string_view path, std::string& out) {
    out.clear();
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    return ReadCheckedFile(fd, S_IRWXG | S_IRWXO, true, out);
}

int ReadOwnerWrittenFile(std::string_view path, std::string& out) {
    out.clear();
    int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    return ReadCheckedFile(fd, S_IWGRP | S_IWOTH, false, out);
}

}  // namespace platform
