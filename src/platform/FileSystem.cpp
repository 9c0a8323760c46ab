/*
 * Does file-system work through Linux system calls and hands failures back as errno values. Paths
 * come in as string views, which need not end in a NUL, so they are copied into strings before a
 * call takes them. Writers share one write loop; the durable ones then fsync, close and, where
 * asked or needed, flush the parent directory, keeping the first error met. Replacing and copying
 * write a temporary file in the target's own directory first, since rename and link work only
 * within one file system. Listing and single-path status fill their result through one helper.
 */
#include "platform/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/FileStatusOf.h"

namespace platform {
namespace {

std::string Str(std::string_view s) {
    return std::string(s);
}

// write may take fewer bytes than offered, so the loop goes on from where it stopped: of 10 bytes
// with 4 taken, the next call starts at offset 4 with 6 left. Empty data makes no call and gives
// 0.
int WriteAll(int fd, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Reports no failure: if statx fails, say because the entry vanished after it was listed, only the
// name and the hidden flag are set and the other fields keep what they held.
void FillInfo(const std::string& path, std::string_view name, FileInfo& info) {
    info.name = Str(name);
    info.hidden = !name.empty() && name.front() == '.';
    struct statx sx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
        info.kind = KindOf(sx.stx_mode);
        info.isDirectory = S_ISDIR(sx.stx_mode);
        // Looks at the owner's write bit alone, not at what this process may do: mode 0444 is
        // read-only, 0644 is not.
        info.readOnly = (sx.stx_mode & S_IWUSR) == 0;
        info.size = sx.stx_size;
        info.accessTime = sx.stx_atime.tv_sec;
        info.writeTime = sx.stx_mtime.tv_sec;
        // Asking for the birth time does not guarantee it; the returned mask tells whether the
        // file system supplied one.
        if (sx.stx_mask & STATX_BTIME) {
            info.creationTime = sx.stx_btime.tv_sec;
            info.creationIsBirth = true;
        } else {
            info.creationTime = std::min(sx.stx_ctime.tv_sec, sx.stx_mtime.tv_sec);
            info.creationIsBirth = false;
        }
    }
}

// Flushes the directory holding `path`, so a file created or renamed there stays after a crash.
int SyncParentDirectory(const std::string& path) {
    auto slash = path.find_last_of(kPathSep);
    // "a.txt" gives ".", "/a.txt" gives "/" and "/d/a.txt" gives "/d".
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // The error is saved before close, which may overwrite errno.
    int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return e;
}

}  // namespace

// In process 42, "/d/a.txt" becomes "/d/.a.txt.tmp42".
std::string TemporaryPathFor(std::string_view path) {
    std::string p = Str(path);
    auto slash = p.find_last_of(kPathSep);
    std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return p.substr(0, nameAt) + "." + p.substr(nameAt) + ".tmp" + std::to_string(::getpid());
}

// Matches are appended to `out` without clearing it, in the order readdir yields them, which is
// not sorted.
int FindFiles(std::string_view dir, std::string_view pattern, std::vector<FileInfo>& out) {
    std::string d = Str(dir);
    DIR* h = ::opendir(d.empty() ? "." : d.c_str());
    if (!h) return errno;
    std::string prefix = d;
    if (!prefix.empty() && prefix.back() != kPathSep) prefix += kPathSep;
    while (dirent* e = ::readdir(h)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        if (!MatchWildcard(pattern, name)) continue;
        FileInfo info;
        FillInfo(prefix + Str(name), name, info);
        out.push_back(std::move(info));
    }
    ::closedir(h);
    return 0;
}

int StatFile(std::string_view path, FileInfo& out) {
    std::string p = Str(path);
    struct stat st {};
    // stat follows a link, so a dangling one ends here with ENOENT; for a link that resolves,
    // FillInfo then describes the link itself.
    if (::stat(p.c_str(), &st) != 0) return errno;
    auto slash = p.find_last_of(kPathSep);
    FillInfo(p, slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1),
             out);
    return 0;
}

bool FileExists(std::string_view path) {
    struct stat st {};
    return ::stat(Str(path).c_str(), &st) == 0;
}

bool IsDirectory(std::string_view path) {
    struct stat st {};
    return ::stat(Str(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int DirectoryWritable(std::string_view dir) {
    // Making an entry takes both write and search permission on the directory.
    return ::access(Str(dir).c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int ReadWholeFile(std::string_view path, std::string& out) {
    int fd = ::open(Str(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Cleared only once the file is open, so a failed open leaves `out` alone; a later read error
    // leaves the part read so far.
    out.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return e;
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return 0;
}

int WriteWholeFile(std::string_view path, std::string_view data) {
    int fd = ::open(Str(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int e = WriteAll(fd, data);
    // close can report a write error that surfaced late; it counts only if nothing failed earlier.
    if (::close(fd) != 0 && e == 0) e = errno;
    return e;
}

int AppendToFile(std::string_view path, std::string_view data) {
    int fd = ::open(Str(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno;
    int e = WriteAll(fd, data);
    if (::close(fd) != 0 && e == 0) e = errno;
    return e;
}

int AppendToFileDurably(std::string_view path, std::string_view data) {
    std::string p = Str(path);
    // Must be asked before the open, which creates a missing file; the answer decides whether the
    // parent is flushed at the end.
    bool existed = FileExists(p);
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int e = errno;
        ::close(fd);
        return e;
    }
    int e = WriteAll(fd, data);
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    // Undoes a partial append: if 30 of 50 bytes reached a 100-byte file, it is cut back to 100.
    // The second fsync makes the cut last, and `e` still holds the first error.
    if (e != 0 && ::ftruncate(fd, st.st_size) == 0) ::fsync(fd);
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0 && !existed) e = SyncParentDirectory(p);
    return e;
}

int CreateFileDurably(std::string_view path, std::string_view data, bool withDirectory) {
    std::string p = Str(path);
    // O_EXCL makes the check and the creation one step. A taken name returns before the unlink
    // below, which therefore removes only a file made here.
    int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int e = WriteAll(fd, data);
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0 && withDirectory) e = SyncParentDirectory(p);
    if (e != 0) ::unlink(p.c_str());
    return e;
}

int WriteFileAtomically(std::string_view path, std::string_view data) {
    std::string tmp = TemporaryPathFor(path);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int e = WriteAll(fd, data);
    // Flushed before the rename, or a crash could leave the real name on content that never
    // reached the disk.
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0 && ::rename(tmp.c_str(), Str(path).c_str()) != 0) e = errno;
    if (e != 0) ::unlink(tmp.c_str());
    return e;
}

int TruncateFile(std::string_view path, std::uint64_t size) {
    int fd = ::open(Str(path).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    // A size beyond the current end lengthens the file with zero bytes.
    int e = ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    return e;
}

int CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
    std::string target = Str(to);
    // An early answer that spares the reading and writing; the link further down is what enforces
    // it.
    if (failIfExists && FileExists(target)) return EEXIST;
    std::string data;
    if (int e = ReadWholeFile(from, data)) return e;
    std::string tmp = TemporaryPathFor(to);
    // The copy gets mode 0644 less the umask, not the source's mode.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    int e = WriteAll(fd, data);
    if (e == 0 && ::fsync(fd) != 0) e = errno;
    if (::close(fd) != 0 && e == 0) e = errno;
    if (e == 0) {
        if (failIfExists) {
            // link() refuses an existing target, closing the race between the check and the rename
            if (::link(tmp.c_str(), target.c_str()) != 0) e = errno;
            ::unlink(tmp.c_str());
            // The temporary name goes either way; after a successful link the content lives on
            // under the target name.
            return e;
        }
        if (::rename(tmp.c_str(), target.c_str()) != 0) e = errno;
    }
    if (e != 0) ::unlink(tmp.c_str());
    return e;
}

int MoveFile(std::string_view from, std::string_view to, bool replace) {
    std::string src = Str(from), dst = Str(to);
    if (replace) return ::rename(src.c_str(), dst.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors lead to the fallback; others, such as EEXIST, are the final answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // file systems without RENAME_NOREPLACE: hard link then unlink keeps the no-replace promise
    if (::link(src.c_str(), dst.c_str()) != 0) return errno;
    // If this unlink fails, the error is returned with the file under both names.
    return ::unlink(src.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(std::string_view path) {
    return ::unlink(Str(path).c_str()) == 0 ? 0 : errno;
}

int HideFile(std::string_view) {
    return 0;
}

int CreateDirectory(std::string_view path) {
    std::string p = Str(path);
    while (p.size() > 1 && p.back() == kPathSep) p.pop_back();
    return ::mkdir(p.c_str(), 0755) == 0 ? 0 : errno;
}

int MakeExecutable(std::string_view path) {
    // Unlike the modes given to open and mkdir, chmod's is not narrowed by the umask.
    return ::chmod(Str(path).c_str(), 0755) == 0 ? 0 : errno;
}

int CreateDirectories(std::string_view path) {
    std::string p = Str(path);
    // Starting at 1 keeps a leading separator from yielding an empty part: "/a/b" makes "/a" at 2
    // and "/a/b" at 4.
    for (std::size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == kPathSep) {
            std::string part = p.substr(0, i);
            if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return errno;
        }
    }
    // EEXIST also comes from a plain file in the last place, so the result is checked; an empty
    // path ends here with ENOTDIR.
    return IsDirectory(p) ? 0 : ENOTDIR;
}

std::string GetCurrentDirectory() {
    std::string buf(4096, '\0');
    // A path that does not fit in the buffer with its NUL also gives ".".
    if (!::getcwd(buf.data(), buf.size())) return ".";
    buf.resize(std::strlen(buf.c_str()));
    return buf;
}

int SetCurrentDirectory(std::string_view path) {
    // The working directory belongs to the whole process, so relative paths change meaning in
    // every thread.
    return ::chdir(Str(path).c_str()) == 0 ? 0 : errno;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

}  // namespace platform
