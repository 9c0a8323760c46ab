// The reader's file on Windows: opened through the wide-character API sharing read, write and delete
// (a log being written by another program stays readable and the writer is never refused), kept as a
// C runtime descriptor so the class looks the same on both systems. OpenRegular follows no reparse point.
// What reading does alike on every system is InputFileRead.cpp.
#include <fcntl.h>
#include <io.h>

#include <cerrno>

#include "platform/FileStatusWin.h"
#include "platform/InputFile.h"
#include "platform/WinApi.h"

namespace platform {

void InputFile::Close() {
    if (fd_ >= 0) ::_close(fd_);
    fd_ = -1;
    position_ = 0;
}

int InputFile::Open(std::string_view path) {
    Close();
    HANDLE h = ::CreateFileW(win::WidePath(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return win::LastErrno();
    FileStatus opened;
    device_ = StatusOfHandle(h, opened) == 0 ? opened.id.device : 0;
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd_ < 0) {
        ::CloseHandle(h);
        return EMFILE;
    }
    return 0;
}

int InputFile::OpenRegular(std::string_view path, FileKind& kind) {
    Close();
    FileStatus named;
    if (int e = StatNoFollow(path, named)) return e;
    kind = named.kind;
    if (kind != FileKind::Regular) return kNotRegularFile;
    // a reparse point put in its place since the look is opened as itself, not followed, and the
    // handle's own status then tells it apart, as a device or pipe (a reserved name reaches the file,
    // never the device, through WidePath's "\\?\" form)
    HANDLE h = ::CreateFileW(win::WidePath(path).c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) return win::LastErrno();
    FileStatus opened;
    if (int e = StatusOfHandle(h, opened)) {
        ::CloseHandle(h);
        return e;
    }
    kind = opened.kind;
    if (kind != FileKind::Regular) {
        ::CloseHandle(h);
        return kNotRegularFile;
    }
    fd_ = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd_ < 0) {
        ::CloseHandle(h);
        return EMFILE;
    }
    device_ = opened.id.device;
    return 0;
}

int InputFile::Status(FileStatus& out) const {
    if (fd_ < 0) return EBADF;
    if (int e = StatusOfHandle(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), out)) return e;
    out.id.device = device_;
    return 0;
}

int InputFile::ReadAt(std::int64_t at, char* into, std::size_t want, std::size_t& got) const {
    // a positioned read, as pread: the OVERLAPPED offset, not the handle's file pointer
    OVERLAPPED where{};
    const auto pos = static_cast<std::uint64_t>(at);
    where.Offset = static_cast<DWORD>(pos);
    where.OffsetHigh = static_cast<DWORD>(pos >> 32);
    DWORD chunk = want > (1u << 30) ? (1u << 30) : static_cast<DWORD>(want);
    DWORD n = 0;
    got = 0;
    if (!::ReadFile(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), into, chunk, &n, &where)) {
        DWORD err = ::GetLastError();
        return err == ERROR_HANDLE_EOF ? 0 : win::ErrnoOf(err);
    }
    got = n;
    return 0;
}

int InputFile::Length(std::uint64_t& length) const {
    if (fd_ < 0) return EBADF;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd_)), &size)) return win::LastErrno();
    length = static_cast<std::uint64_t>(size.QuadPart);
    return 0;
}

}  // namespace platform
