/*
 * Fills a FileStatus from a single statx call, which can report a birth time where plain stat
 * cannot. StatNoFollow resolves the path against the working directory and leaves the rest to
 * StatusAt. The result is written only after statx succeeded, so on an error the caller's struct
 * keeps its former contents.
 */
#include "platform/FileStatus.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/FileStatusOf.h"

namespace platform {
namespace {

std::int64_t Ns(const struct statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

FileKind KindOf(unsigned mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISLNK(mode)) return FileKind::Link;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

int StatusAt(int dirFd, const char* path, int flags, FileStatus& out) {
    struct statx sx {};
    if (::statx(dirFd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return errno;
    out.kind = KindOf(sx.stx_mode);
    // Major number in the upper 32 bits, minor in the lower: device 8:1 becomes 0x800000001.
    out.id.device = (static_cast<std::uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
    out.id.inode = sx.stx_ino;
    // statx can succeed without a birth time; the returned mask tells whether the field was
    // filled.
    out.id.birthNs = (sx.stx_mask & STATX_BTIME) ? Ns(sx.stx_btime) : 0;
    out.size = sx.stx_size;
    out.writeNs = Ns(sx.stx_mtime);
    out.changeNs = Ns(sx.stx_ctime);
    out.creationTime = (sx.stx_mask & STATX_BTIME)
                           ? static_cast<std::time_t>(sx.stx_btime.tv_sec)
                           : static_cast<std::time_t>(std::min(sx.stx_ctime.tv_sec, sx.stx_mtime.tv_sec));
    return 0;
}

int StatNoFollow(std::string_view path, FileStatus& out) {
    return StatusAt(AT_FDCWD, std::string(path).c_str(), AT_SYMLINK_NOFOLLOW, out);
}

}  // namespace platform
