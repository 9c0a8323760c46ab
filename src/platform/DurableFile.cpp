#include "platform/DurableFile.h"

#include <cerrno>

#include "platform/FileSystem.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace platform {
namespace {

std::string Str(std::string_view s) {
    return std::string(s);
}

#ifdef _WIN32
int ErrorOf(DWORD e) {
    switch (e) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        default:
            return EIO;
    }
}
#endif

}  // namespace

std::string DirectoryPart(std::string_view path) {
    std::string p = Str(path);
    while (p.size() > 1 && p.back() == kPathSep) p.pop_back();
    std::size_t slash = p.find_last_of(kPathSep);
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string(kPathSepText) : p.substr(0, slash);
}

int SyncDirectory(std::string_view dir) {
#ifdef _WIN32
    (void)dir;  // no directory flush on Windows: the moves and links below write through themselves
    return 0;
#else
    std::string d = dir.empty() ? std::string(".") : Str(dir);
    int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    int e = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return e;
#endif
}

int CreateDirectoryDurably(std::string_view path) {
    int e = CreateDirectory(path);
    if (e != 0 && e != EEXIST) return e;
    if (!IsDirectory(path)) return ENOTDIR;
    return SyncDirectory(DirectoryPart(path));
}

int MoveFileDurably(std::string_view from, std::string_view to) {
#ifdef _WIN32
    // without MOVEFILE_REPLACE_EXISTING an existing target fails the move
    if (!MoveFileExA(Str(from).c_str(), Str(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return ErrorOf(GetLastError());
    return 0;
#else
    if (int e = MoveFile(from, to, false)) return e;
    std::string target = DirectoryPart(to), source = DirectoryPart(from);
    // the new name first: flushed in this order a power cut can leave the file twice, never nowhere
    if (int e = SyncDirectory(target)) return e;
    return source == target ? 0 : SyncDirectory(source);
#endif
}

int LinkFileDurably(std::string_view from, std::string_view to) {
#ifdef _WIN32
    if (!CreateHardLinkA(Str(to).c_str(), Str(from).c_str(), nullptr)) return ErrorOf(GetLastError());
    return 0;
#else
    if (::link(Str(from).c_str(), Str(to).c_str()) != 0) return errno;
    return SyncDirectory(DirectoryPart(to));
#endif
}

int RemoveFileDurably(std::string_view path) {
    if (int e = RemoveFile(path)) return e;
    return SyncDirectory(DirectoryPart(path));
}

unsigned LinkCount(std::string_view path) {
#ifdef _WIN32
    HANDLE h = CreateFileA(Str(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    unsigned n = GetFileInformationByHandle(h, &info) ? info.nNumberOfLinks : 0;
    CloseHandle(h);
    return n;
#else
    struct stat st {};
    return ::stat(Str(path).c_str(), &st) == 0 ? static_cast<unsigned>(st.st_nlink) : 0;
#endif
}

bool SameFile(std::string_view a, std::string_view b) {
#ifdef _WIN32
    auto id = [](std::string_view p, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h = CreateFileA(Str(p).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        bool ok = GetFileInformationByHandle(h, &info) != 0;
        CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return id(a, x) && id(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
#else
    struct stat x {
    }, y{};
    return ::stat(Str(a).c_str(), &x) == 0 && ::stat(Str(b).c_str(), &y) == 0 && x.st_dev == y.st_dev &&
           x.st_ino == y.st_ino;
#endif
}

}  // namespace platform
