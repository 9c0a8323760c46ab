/*
 * Changes directory entries and then flushes the directories that hold them, because fsync of a
 * file does not cover its name. Each durable operation makes its change first, finds the directory
 * with DirectoryPart and flushes it with SyncDirectory. An error from the flush therefore comes
 * back with the change already made.
 */
#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace platform {
namespace {

std::string Str(std::string_view s) {
    return std::string(s);
}

}  // namespace

std::string DirectoryPart(std::string_view path) {
    std::string p = Str(path);
    while (p.size() > 1 && p.back() == kPathSep) p.pop_back();
    // With trailing separators gone, "/a/b/" gives "/a", "/a" gives "/" and "a" gives "".
    std::size_t slash = p.find_last_of(kPathSep);
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string(kPathSepText) : p.substr(0, slash);
}

int SyncDirectory(std::string_view dir) {
    std::string d = dir.empty() ? std::string(".") : Str(dir);
    int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // errno is kept before close can overwrite it.
    int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return e;
}

int CreateDirectoryDurably(std::string_view path) {
    int e = CreateDirectory(path);
    if (e != 0 && e != EEXIST) return e;
    // mkdir also gives EEXIST when a plain file has the name.
    if (!IsDirectory(path)) return ENOTDIR;
    return SyncDirectory(DirectoryPart(path));
}

int MoveFileDurably(std::string_view from, std::string_view to) {
    if (int e = MoveFile(from, to, false)) return e;
    std::string target = DirectoryPart(to), source = DirectoryPart(from);
    // the new name first: flushed in this order a power cut can leave the file twice, never nowhere
    if (int e = SyncDirectory(target)) return e;
    // A rename within one directory needs a single flush.
    return source == target ? 0 : SyncDirectory(source);
}

int LinkFileDurably(std::string_view from, std::string_view to) {
    if (::link(Str(from).c_str(), Str(to).c_str()) != 0) return errno;
    return SyncDirectory(DirectoryPart(to));
}

int RemoveFileDurably(std::string_view path) {
    if (int e = RemoveFile(path)) return e;
    return SyncDirectory(DirectoryPart(path));
}

unsigned LinkCount(std::string_view path) {
    struct stat st {};
    return ::stat(Str(path).c_str(), &st) == 0 ? static_cast<unsigned>(st.st_nlink) : 0;
}

bool SameFile(std::string_view a, std::string_view b) {
    struct stat x {
    }, y{};
    // Inode numbers are unique only within a device, so both must match.
    return ::stat(Str(a).c_str(), &x) == 0 && ::stat(Str(b).c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
}

}  // namespace platform
