#pragma once
// Inside the platform layer on Windows: the status of an open file handle (a HANDLE), as
// FileStatusOf.h gives it of a descriptor on POSIX. 0 or the error.
#include "platform/FileStatus.h"

namespace platform {

int StatusOfHandle(void* handle, FileStatus& out);

}  // namespace platform
