// Durable moves and links on Windows, through the wide-character API: MoveFileEx with
// MOVEFILE_WRITE_THROUGH returns only once the move is on disk; a new hard link's entry is written by
// NTFS's journal, and FlushFileBuffers on the linked file then puts the file's own record (its new link
// count) on disk before the caller records anything. Directories need no flush of their own.
#include <cerrno>

#include "platform/DurableFile.h"
#include "platform/FileSystem.h"
#include "platform/WinApi.h"

namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// The file's identity and link count, looked at without opening it for reading or writing.
bool InfoOf(std::string_view path, BY_HANDLE_FILE_INFORMATION& info) {
    win::Handle h(::CreateFileW(win::WidePath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return h.Valid() && ::GetFileInformationByHandle(h.Get(), &info) != 0;
}

}  // namespace

std::string DirectoryPart(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && IsSeparator(p.back())) p.pop_back();
    std::size_t slash = p.find_last_of("/\\");
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? p.substr(0, 1) : p.substr(0, slash);
}

int SyncDirectory(std::string_view) {
    return 0;  // the moves and links below write through themselves
}

int CreateDirectoryDurably(std::string_view path) {
    int e = CreateDirectory(path);
    if (e != 0 && e != EEXIST) return e;
    return IsDirectory(path) ? 0 : ENOTDIR;
}

int MoveFileDurably(std::string_view from, std::string_view to) {
    // without MOVEFILE_REPLACE_EXISTING a file under the new name fails the move (EEXIST)
    if (!::MoveFileExW(win::WidePath(from).c_str(), win::WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return win::LastErrno();
    return 0;
}

int MoveFileUnflushed(std::string_view from, std::string_view to) {
    return MoveFileDurably(from, to);  // no directory to flush afterwards: the move writes through
}

int LinkFileDurably(std::string_view from, std::string_view to) {
    std::wstring target = win::WidePath(to);
    if (!::CreateHardLinkW(target.c_str(), win::WidePath(from).c_str(), nullptr)) return win::LastErrno();
    win::Handle h(::CreateFileW(target.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.Valid()) return win::LastErrno();
    return ::FlushFileBuffers(h.Get()) ? 0 : win::LastErrno();
}

int RemoveFileDurably(std::string_view path) {
    return RemoveFile(path);
}

unsigned LinkCount(std::string_view path) {
    BY_HANDLE_FILE_INFORMATION info{};
    return InfoOf(path, info) ? static_cast<unsigned>(info.nNumberOfLinks) : 0;
}

bool SameFile(std::string_view a, std::string_view b) {
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return InfoOf(a, x) && InfoOf(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
}

}  // namespace platform
