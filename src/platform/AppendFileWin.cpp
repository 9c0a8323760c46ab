// The append file on Windows: FILE_APPEND_DATA alone puts every WriteFile at the end, as O_APPEND
// does; the handle shares read, write and delete, so the console reads the file while it is open and
// an operator can rename or delete it.
#include <cerrno>

#include "platform/AppendFile.h"
#include "platform/FileStatusWin.h"
#include "platform/WinApi.h"

namespace platform {
namespace {

HANDLE Handle(void* h) {
    return static_cast<HANDLE>(h);
}

}  // namespace

AppendFile::AppendFile(AppendFile&& other) noexcept
    : handle_(other.handle_), path_(std::move(other.path_)), id_(other.id_) {
    other.handle_ = nullptr;
    other.path_.clear();
}

AppendFile& AppendFile::operator=(AppendFile&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = other.handle_;
        path_ = std::move(other.path_);
        id_ = other.id_;
        other.handle_ = nullptr;
        other.path_.clear();
    }
    return *this;
}

AppendFile::~AppendFile() {
    Close();
}

int AppendFile::Open(std::string_view path) {
    Close();
    // not inherited by a program the station starts (no SECURITY_ATTRIBUTES: bInheritHandle false)
    win::Handle h(::CreateFileW(win::WidePath(path).c_str(),
                                FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h.Valid()) return win::LastErrno();
    FileStatus st;
    if (int e = StatusOfHandle(h.Get(), st); e != 0) return e;
    handle_ = h.Release();
    path_ = std::string(path);
    id_ = st.id;
    return 0;
}

void AppendFile::Close() {
    if (handle_) ::CloseHandle(Handle(handle_));
    handle_ = nullptr;
    path_.clear();
    id_ = {};
}

bool AppendFile::IsOpen() const {
    return handle_ != nullptr;
}

int AppendFile::Append(std::string_view data) {
    if (!handle_) return EBADF;
    if (data.size() > 0x7fffffffu) return EFBIG;
    DWORD written = 0;
    if (!::WriteFile(Handle(handle_), data.data(), static_cast<DWORD>(data.size()), &written, nullptr))
        return win::LastErrno();
    return written == data.size() ? 0 : ENOSPC;
}

bool AppendFile::HasName() const {
    if (!handle_) return true;
    FILE_STANDARD_INFO info{};
    if (!::GetFileInformationByHandleEx(Handle(handle_), FileStandardInfo, &info, sizeof info)) return true;
    // deleted while open: pending until the last handle closes, or gone at once (POSIX semantics)
    return !info.DeletePending && info.NumberOfLinks > 0;
}

bool AppendFile::StillAtPath() const {
    if (!handle_) return true;
    FileStatus st;
    return StatNoFollow(path_, st) == 0 && st.id == id_;
}

}  // namespace platform
