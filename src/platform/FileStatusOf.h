#pragma once
// Inside the platform layer: the status of a path relative to a directory descriptor, or of an open
// descriptor itself (path "" with AT_EMPTY_PATH), by statx. 0 or the error.
#include "platform/FileStatus.h"

namespace platform {

// The kind of a file by its st_mode / stx_mode.
FileKind KindOf(unsigned mode);

int StatusAt(int dirFd, const char* path, int flags, FileStatus& out);

}  // namespace platform
