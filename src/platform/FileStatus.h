#pragma once
// What a path names, looked at without following a symbolic link, and how to tell one file from
// another that took its name. The send pass reads only regular files, and keeps what it sent of a file
// by the file's identity, not by its name alone.
#include <cstdint>
#include <ctime>
#include <string_view>

namespace platform {

enum class FileKind { Regular, Directory, Link, Fifo, Device, Socket, Other };

// Stays the same for as long as the file exists, whatever is written into it; a file removed and made
// anew, or another renamed over its name, has another. The birth time tells apart two files that got
// the same inode number one after the other; 0 where the file system records none.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t birthNs = 0;

    bool operator==(const FileIdentity&) const = default;
};

struct FileStatus {
    FileKind kind = FileKind::Other;
    FileIdentity id;
    std::uint64_t size = 0;
    std::int64_t writeNs = 0;   // last modification, nanoseconds since 1970
    std::int64_t changeNs = 0;  // last status change
    // Creation time in seconds: the birth time where there is one, else the earlier of the status
    // change and the modification.
    std::time_t creationTime = 0;

    std::time_t WriteTime() const { return static_cast<std::time_t>(writeNs / 1000000000); }
    // True when nothing was written into the file between the two looks: same size, same modification.
    bool SameContentAs(const FileStatus& other) const {
        return id == other.id && size == other.size && writeNs == other.writeNs;
    }
};

// The status of `path` itself: a symbolic link is described, not followed. 0 or the error (ENOENT
// when nothing has that name).
int StatNoFollow(std::string_view path, FileStatus& out);

}  // namespace platform
