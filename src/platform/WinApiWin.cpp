/*
 * Converts GBK text and paths for the wide-character Windows calls and turns Windows error codes
 * into errno values. WidePath builds on Wide and FullPathOf to put "\\?\" before drive paths,
 * which lifts the usual path length limit but also stops the system from tidying the path.
 * LastErrno passes the thread's last error to ErrnoOf, so it must run before another Windows call
 * overwrites that error.
 */
#include <cerrno>

#include "platform/WinApi.h"

namespace platform::win {

std::wstring Wide(std::string_view gbk) {
    // The conversion call treats a zero length as an error, so empty text returns early.
    if (gbk.empty()) return {};
    // The null buffer asks for the length alone. As the source length is given, no terminator is
    // counted; a failure gives n = 0 and so an empty result.
    int n = ::MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), static_cast<int>(gbk.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(kGbkCodePage, 0, gbk.data(), static_cast<int>(gbk.size()), out.data(), n);
    return out;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) return {};
    int n = ::WideCharToMultiByte(kGbkCodePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                  nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(kGbkCodePage, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr,
                          nullptr);
    return out;
}

namespace {

std::wstring FullPathOf(const std::wstring& p) {
    DWORD n = ::GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (n == 0) return p;
    std::wstring full(n, L'\0');
    // The first call counted the terminator, this one does not: for C:\a they return 5 and then 4,
    // so the resize drops the spare character.
    n = ::GetFullPathNameW(p.c_str(), n, full.data(), nullptr);
    full.resize(n);
    return full;
}

}  // namespace

std::wstring WidePath(std::string_view gbkPath) {
    std::wstring p = Wide(gbkPath);
    for (auto& c : p)
        if (c == L'/') c = L'\\';
    if (p.empty() || p.rfind(L"\\\\", 0) == 0) return p;  // already \\?\ or a UNC name
    // GetFullPathNameW resolves "." and ".." and makes a relative path absolute, as "\\?\" needs; but
    // it turns a reserved last name (CON, NUL, COM1 ...) into a device path, so only the directory
    // goes through it and the name is put back as it is
    std::wstring full;
    auto slash = p.find_last_of(L'\\');
    std::wstring name = slash == std::wstring::npos ? p : p.substr(slash + 1);
    // A drive-relative name such as C:x.txt is resolved whole, because joining it to "." would
    // lose the current directory of drive C.
    if (name.empty() || name == L"." || name == L".." ||
        (slash == std::wstring::npos && p.find(L':') != std::wstring::npos)) {
        full = FullPathOf(p);
    } else {
        std::wstring dir = slash == std::wstring::npos ? L"." : p.substr(0, slash + 1);
        full = FullPathOf(dir);
        if (!full.empty() && full.back() != L'\\') full += L'\\';
        full += name;
    }
    // With C:\w as current directory, a/b.txt becomes \\?\C:\w\a\b.txt. A full path without a
    // drive letter, such as one on a network share, gets no prefix.
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') return L"\\\\?\\" + full;
    return full;
}

int ErrnoOf(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_PATHNAME:
        case ERROR_MOD_NOT_FOUND:
        case ERROR_NO_MORE_FILES:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_WRITE_PROTECT:
            return EACCES;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
            return EBUSY;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case WAIT_TIMEOUT:
            return ETIMEDOUT;
        // An unlisted code becomes EIO, so a failure is not mistaken for the 0 of ERROR_SUCCESS.
        default:
            return EIO;
    }
}

int LastErrno() {
    return ErrnoOf(::GetLastError());
}

}  // namespace platform::win
