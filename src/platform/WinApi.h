#pragma once
// What the platform layer's Windows sources share: <windows.h> without the macros that would rename
// the station's own functions (CreateDirectory, CopyFile, MoveFile, ...), the wide-character forms of
// the station's GBK texts, and Win32 error codes as the errno numbers the platform's contract returns.
// Only the platform's *Win.cpp files include it.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateDirectory
#undef CopyFile
#undef MoveFile
#undef GetCurrentDirectory
#undef SetCurrentDirectory
#undef GetEnvironmentVariable
#undef GetProfileString
#undef GetProfileInt
#undef GetProfileSection
#undef WriteProfileString

#include <string>
#include <string_view>

namespace platform::win {

// The station's texts are GBK: code page 936, whatever the machine's ANSI code page is.
inline constexpr UINT kGbkCodePage = 936;

// UTF-16 of a GBK text (bytes that are not GBK become U+FFFD).
std::wstring Wide(std::string_view gbk);
// GBK of a UTF-16 text (characters GBK cannot hold become '?').
std::string Narrow(std::wstring_view wide);

// The wide form of a path for the file API: '/' turned into '\', and an absolute path given the
// "\\?\" prefix, so names over MAX_PATH and reserved names such as CON or NUL reach the file itself
// rather than a device.
std::wstring WidePath(std::string_view gbkPath);

// The errno number for a Win32 error code (ENOENT, EEXIST, EACCES, EBUSY for a sharing violation or a
// lock, ENAMETOOLONG, ENOSPC, ...; EIO for the rest).
int ErrnoOf(DWORD error);
// ErrnoOf(GetLastError()).
int LastErrno();

// A handle closed when it goes out of scope.
class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Reset(); }
    HANDLE Get() const { return h_; }
    bool Valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    void Reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (Valid()) ::CloseHandle(h_);
        h_ = h;
    }
    HANDLE Release() {
        HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

  private:
    HANDLE h_;
};

}  // namespace platform::win
