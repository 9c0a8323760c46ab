#include "platform/ProcessSafety.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>

namespace platform {

int ProtectProcess() {
    int e = 0;
    // hard limit too: a child (a generated script, a helper) cannot raise it again
    // A service whose unit set LimitCORE=0 may not be allowed to call setrlimit at all: nothing to do.
    struct rlimit core {};
    bool alreadyNone = ::getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur == 0 && core.rlim_max == 0;
    struct rlimit none {};
    if (!alreadyNone && ::setrlimit(RLIMIT_CORE, &none) != 0) e = errno;
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0 && e == 0) e = errno;
    ::umask(kStationUmask);
    return e;
}

ProcessProtection CurrentProtection() {
    ProcessProtection p;
    p.dumpable = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0;
    struct rlimit core {};
    p.coreLimit = ::getrlimit(RLIMIT_CORE, &core) == 0 ? static_cast<unsigned long>(core.rlim_cur) : ~0UL;
    mode_t old = ::umask(0);
    ::umask(old);
    p.umask = static_cast<unsigned>(old);
    return p;
}

}  // namespace platform
