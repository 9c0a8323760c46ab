#include "platform/DurableFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>

#include "platform/FileStatusOf.h"
#include "platform/FileSystem.h"

namespace platform {
namespace {

std::string Str(std::string_view s) {
    return std::string(s);
}

// The directories this process made, or found, and flushed into their parent, by path and identity:
// a pass moves every file of a day into the same dated directory, and its parent needs flushing once,
// not once a file. One removed and made anew since has another identity and is flushed again.
struct FlushedDirectories {
    std::mutex lock;
    std::map<std::string, FileIdentity, std::less<>> byPath;
};

FlushedDirectories& Flushed() {
    static FlushedDirectories flushed;
    return flushed;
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
    FileStatus st;
    const std::string p = Str(path);
    if (StatusAt(AT_FDCWD, p.c_str(), 0, st) != 0 || st.kind != FileKind::Directory) return ENOTDIR;
    FlushedDirectories& flushed = Flushed();
    if (e == EEXIST) {
        std::lock_guard<std::mutex> g(flushed.lock);
        if (auto at = flushed.byPath.find(p); at != flushed.byPath.end() && at->second == st.id) return 0;
    }
    if (int r = SyncDirectory(DirectoryPart(path))) return r;
    std::lock_guard<std::mutex> g(flushed.lock);
    flushed.byPath[p] = st.id;
    return 0;
}

int MoveFileDurably(std::string_view from, std::string_view to) {
    if (int e = MoveFile(from, to, false)) return e;
    std::string target = DirectoryPart(to), source = DirectoryPart(from);
    // the new name first: flushed in this order a power cut can leave the file twice, never nowhere
    if (int e = SyncDirectory(target)) return e;
    // A rename within one directory needs a single flush.
    return source == target ? 0 : SyncDirectory(source);
}

int MoveFileUnflushed(std::string_view from, std::string_view to) {
    return MoveFile(from, to, false);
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
