// The file system on Windows: every name goes through the wide-character API (GBK -> UTF-16 by code
// page 936), absolute paths with the "\\?\" prefix so long paths and reserved names (CON, NUL, ...)
// name real files, and files are opened sharing read, write and delete, as the POSIX side never
// blocks another program that has a file open. Durable writes flush with FlushFileBuffers and rename
// with MoveFileEx(MOVEFILE_WRITE_THROUGH); NTFS needs no flush of the directory itself.
#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/WinApi.h"

namespace platform {
namespace {

using win::Handle;
using win::LastErrno;
using win::WidePath;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::time_t ToTime(const FILETIME& ft) {
    ULARGE_INTEGER v;
    v.LowPart = ft.dwLowDateTime;
    v.HighPart = ft.dwHighDateTime;
    // 100-ns ticks since 1601-01-01 to seconds since 1970-01-01
    constexpr std::uint64_t kEpochDiff = 11644473600ull;
    std::uint64_t secs = v.QuadPart / 10000000ull;
    return secs < kEpochDiff ? 0 : static_cast<std::time_t>(secs - kEpochDiff);
}

void FillInfo(std::string_view name, DWORD attributes, const FILETIME& created, const FILETIME& accessed,
              const FILETIME& written, DWORD sizeHigh, DWORD sizeLow, FileInfo& info) {
    info.name = std::string(name);
    info.isDirectory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // a reparse point (a symbolic link, a junction) is what a POSIX link is: described, not followed
    info.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileKind::Link
                : info.isDirectory                          ? FileKind::Directory
                                                            : FileKind::Regular;
    info.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.hidden = !name.empty() && name.front() == '.';
    info.creationTime = ToTime(created);
    info.creationIsBirth = true;  // NTFS records when a file was made
    info.accessTime = ToTime(accessed);
    info.writeTime = ToTime(written);
    info.size = (static_cast<std::uint64_t>(sizeHigh) << 32) | sizeLow;
}

int WriteAll(HANDLE h, std::string_view data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(h, p, chunk, &written, nullptr)) return LastErrno();
        if (written == 0) return EIO;  // no progress: never loop on it
        p += written;
        left -= written;
    }
    return 0;
}

HANDLE Open(std::string_view path, DWORD access, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    return ::CreateFileW(WidePath(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
}

// Writes `data` into a new file at `tmp`, flushed to disk; 0 or the error (the file is removed then).
int WriteTemporary(const std::string& tmp, std::string_view data) {
    Handle h(Open(tmp, GENERIC_WRITE, CREATE_ALWAYS));
    if (!h.Valid()) return LastErrno();
    int e = WriteAll(h.Get(), data);
    if (e == 0 && !::FlushFileBuffers(h.Get())) e = LastErrno();
    h.Reset();
    if (e != 0) ::DeleteFileW(WidePath(tmp).c_str());
    return e;
}

int Rename(std::string_view from, std::string_view to, bool replace) {
    DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return ::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), flags) ? 0 : LastErrno();
}

}  // namespace

std::string TemporaryPathFor(std::string_view path) {
    std::string p(path);
    auto slash = p.find_last_of("/\\");
    std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    return p.substr(0, nameAt) + "." + p.substr(nameAt) + ".tmp" + std::to_string(::GetCurrentProcessId());
}

int FindFiles(std::string_view dir, std::string_view pattern, std::vector<FileInfo>& out) {
    std::string d = dir.empty() ? std::string(".") : std::string(dir);
    if (d.back() != '/' && d.back() != '\\') d += '\\';
    WIN32_FIND_DATAW fd;
    // every entry is listed and matched here, so the rules are those of MatchWildcard on both systems
    // (FindFirstFile would also match a pattern against a file's short 8.3 name)
    HANDLE h = ::FindFirstFileExW(WidePath(d + "*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch,
                                  nullptr, 0);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = ::GetLastError();
        // a file where the directory should be is told apart from a missing one, as ENOTDIR on POSIX
        std::string bare = d.substr(0, d.size() - 1);
        if (FileExists(bare) && !IsDirectory(bare)) return ENOTDIR;
        if (err == ERROR_FILE_NOT_FOUND) return IsDirectory(bare) ? 0 : ENOENT;  // empty, or not there
        return win::ErrnoOf(err);
    }
    do {
        std::string name = win::Narrow(fd.cFileName);
        if (name == "." || name == "..") continue;
        if (!MatchWildcard(pattern, name)) continue;
        FileInfo info;
        FillInfo(name, fd.dwFileAttributes, fd.ftCreationTime, fd.ftLastAccessTime, fd.ftLastWriteTime,
                 fd.nFileSizeHigh, fd.nFileSizeLow, info);
        out.push_back(std::move(info));
    } while (::FindNextFileW(h, &fd));
    ::FindClose(h);
    return 0;
}

int StatFile(std::string_view path, FileInfo& out) {
    WIN32_FILE_ATTRIBUTE_DATA a;
    if (!::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &a)) return LastErrno();
    std::string p(path);
    auto slash = p.find_last_of("/\\");
    FillInfo(slash == std::string::npos ? std::string_view(p) : std::string_view(p).substr(slash + 1),
             a.dwFileAttributes, a.ftCreationTime, a.ftLastAccessTime, a.ftLastWriteTime, a.nFileSizeHigh,
             a.nFileSizeLow, out);
    return 0;
}

bool FileExists(std::string_view path) {
    return ::GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(std::string_view path) {
    DWORD a = ::GetFileAttributesW(WidePath(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

int DirectoryWritable(std::string_view dir) {
    // a directory's read-only attribute does not keep files out of it, and its rights cannot be
    // weighed without writing
    return IsDirectory(dir) ? 0 : ENOENT;
}

int ReadWholeFile(std::string_view path, std::string& out) {
    Handle h(Open(path, GENERIC_READ, OPEN_EXISTING));
    if (!h.Valid()) {
        // Windows refuses to open a directory as a file with "access denied": told as POSIX tells it,
        // so that a caller can tell a directory in a file's place from a file it may not read
        int e = LastErrno();
        return e == EACCES && IsDirectory(path) ? EISDIR : e;
    }
    out.clear();
    std::string buf(65536, '\0');
    for (;;) {
        DWORD n = 0;
        if (!::ReadFile(h.Get(), buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr)) return LastErrno();
        if (n == 0) break;
        out.append(buf.data(), n);
    }
    return 0;
}

int WriteWholeFile(std::string_view path, std::string_view data) {
    Handle h(Open(path, GENERIC_WRITE, CREATE_ALWAYS));
    if (!h.Valid()) return LastErrno();
    return WriteAll(h.Get(), data);
}

int AppendToFile(std::string_view path, std::string_view data) {
    // FILE_APPEND_DATA alone: every write goes to the end, as O_APPEND does
    Handle h(Open(path, FILE_APPEND_DATA | SYNCHRONIZE, OPEN_ALWAYS));
    if (!h.Valid()) return LastErrno();
    return WriteAll(h.Get(), data);
}

int AppendToFileDurably(std::string_view path, std::string_view data) {
    Handle h(Open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS));
    if (!h.Valid()) return LastErrno();
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(h.Get(), &size)) return LastErrno();
    LARGE_INTEGER zero{};
    if (!::SetFilePointerEx(h.Get(), zero, nullptr, FILE_END)) return LastErrno();
    int e = WriteAll(h.Get(), data);
    if (e == 0 && !::FlushFileBuffers(h.Get())) e = LastErrno();
    if (e != 0 && ::SetFilePointerEx(h.Get(), size, nullptr, FILE_BEGIN) && ::SetEndOfFile(h.Get()))
        ::FlushFileBuffers(h.Get());
    return e;
}

int CreateFileDurably(std::string_view path, std::string_view data, bool /*withDirectory*/) {
    // NTFS journals the new entry itself; there is no directory to flush
    Handle h(Open(path, GENERIC_WRITE, CREATE_NEW));
    if (!h.Valid()) return LastErrno();
    int e = WriteAll(h.Get(), data);
    if (e == 0 && !::FlushFileBuffers(h.Get())) e = LastErrno();
    h.Reset();
    if (e != 0) ::DeleteFileW(WidePath(path).c_str());
    return e;
}

int WriteFileAtomically(std::string_view path, std::string_view data) {
    std::string tmp = TemporaryPathFor(path);
    if (int e = WriteTemporary(tmp, data)) return e;
    int e = Rename(tmp, path, true);
    if (e != 0) ::DeleteFileW(WidePath(tmp).c_str());
    return e;
}

int TruncateFile(std::string_view path, std::uint64_t size) {
    Handle h(Open(path, GENERIC_WRITE, OPEN_EXISTING));
    if (!h.Valid()) return LastErrno();
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(h.Get(), at, nullptr, FILE_BEGIN) || !::SetEndOfFile(h.Get()) ||
        !::FlushFileBuffers(h.Get()))
        return LastErrno();
    return 0;
}

int CopyFile(std::string_view from, std::string_view to, bool failIfExists) {
    if (failIfExists && FileExists(to)) return EEXIST;
    std::string data;
    if (int e = ReadWholeFile(from, data)) return e;
    std::string tmp = TemporaryPathFor(to);
    if (int e = WriteTemporary(tmp, data)) return e;
    // without MOVEFILE_REPLACE_EXISTING the rename itself refuses a target that appeared meanwhile
    int e = Rename(tmp, to, !failIfExists);
    if (e != 0) ::DeleteFileW(WidePath(tmp).c_str());
    return e;
}

int MoveFile(std::string_view from, std::string_view to, bool replace) {
    return Rename(from, to, replace);
}

int MakeExecutable(std::string_view path) {
    // Windows runs a file by its extension; there is no mode to set, only the file to be there
    return FileExists(path) ? 0 : ENOENT;
}

int RemoveFile(std::string_view path) {
    return ::DeleteFileW(WidePath(path).c_str()) ? 0 : LastErrno();
}

int HideFile(std::string_view path) {
    std::wstring w = WidePath(path);
    DWORD attributes = ::GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return LastErrno();
    return ::SetFileAttributesW(w.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN) ? 0 : LastErrno();
}

int CreateDirectory(std::string_view path) {
    std::string p(path);
    while (p.size() > 1 && (p.back() == '/' || p.back() == '\\')) p.pop_back();
    return ::CreateDirectoryW(WidePath(p).c_str(), nullptr) ? 0 : LastErrno();
}

int CreateDirectories(std::string_view path) {
    std::string p(path);
    for (std::size_t i = 1; i <= p.size(); ++i) {
        if (i == p.size() || p[i] == '/' || p[i] == '\\') {
            std::string part = p.substr(0, i);
            if (part.size() == 2 && part[1] == ':') continue;  // a drive letter
            if (IsDirectory(part)) continue;
            if (!::CreateDirectoryW(WidePath(part).c_str(), nullptr) &&
                ::GetLastError() != ERROR_ALREADY_EXISTS)
                return LastErrno();
        }
    }
    return IsDirectory(p) ? 0 : ENOTDIR;
}

std::string GetCurrentDirectory() {
    DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return ".";
    std::wstring buf(n, L'\0');
    n = ::GetCurrentDirectoryW(n, buf.data());
    buf.resize(n);
    // the station joins paths with '/', which Windows takes as well: one separator throughout
    for (auto& c : buf)
        if (c == L'\\') c = L'/';
    if (buf.size() > 3 && buf.back() == L'/') buf.pop_back();
    return win::Narrow(buf);
}

int SetCurrentDirectory(std::string_view path) {
    return ::SetCurrentDirectoryW(win::Wide(path).c_str()) ? 0 : LastErrno();
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

}  // namespace platform
