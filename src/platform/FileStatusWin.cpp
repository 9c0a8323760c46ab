// A path's status on Windows: the file opened for its attributes only, with FILE_FLAG_OPEN_REPARSE_POINT
// so a symbolic link or junction is described rather than followed, and read through its handle. The
// identity is the volume's serial number and the file's index.
#include "platform/FileStatusWin.h"

#include <cerrno>

#include "platform/FileStatus.h"
#include "platform/WinApi.h"

namespace platform {
namespace {

// 100-ns ticks since 1601-01-01 to nanoseconds since 1970-01-01.
std::int64_t Ns(LARGE_INTEGER ticks) {
    constexpr std::int64_t kEpochTicks = 116444736000000000LL;
    return (ticks.QuadPart - kEpochTicks) * 100;
}

}  // namespace

int StatusOfHandle(void* handle, FileStatus& out) {
    HANDLE h = static_cast<HANDLE>(handle);
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandle(h, &info) ||
        !::GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        return win::LastErrno();
    DWORD type = ::GetFileType(h);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        out.kind = FileKind::Link;
    else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        out.kind = FileKind::Directory;
    else if (type == FILE_TYPE_CHAR)
        out.kind = FileKind::Device;
    else if (type == FILE_TYPE_PIPE)
        out.kind = FileKind::Fifo;
    else if (type == FILE_TYPE_DISK)
        out.kind = FileKind::Regular;
    else
        out.kind = FileKind::Other;
    out.id.device = info.dwVolumeSerialNumber;
    out.id.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // NTFS's file index carries a sequence number that changes when a record is used again, so the
    // index alone tells a file made anew apart; the creation time is no part of the identity (Wine
    // reports one that moves with every write)
    out.id.birthNs = 0;
    out.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    out.writeNs = Ns(basic.LastWriteTime);
    out.changeNs = Ns(basic.ChangeTime);
    out.creationTime = static_cast<std::time_t>(Ns(basic.CreationTime) / 1000000000);
    return 0;
}

int StatNoFollow(std::string_view path, FileStatus& out) {
    // no access asked for: the attributes only, whoever holds the file and however it is shared
    win::Handle h(::CreateFileW(win::WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                nullptr));
    if (!h.Valid()) return win::LastErrno();
    return StatusOfHandle(h.Get(), out);
}

}  // namespace platform
