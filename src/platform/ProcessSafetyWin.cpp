#include "platform/ProcessSafety.h"
#include "platform/WinApi.h"

namespace platform {

// Windows makes no core file by itself; Windows Error Reporting's dialog and its dump are turned off
// for the process. Access to the process and its files is the service account's DACLs' business.
int ProtectProcess() {
    ::SetErrorMode(::GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    return 0;
}

ProcessProtection CurrentProtection() {
    ProcessProtection p;
    p.dumpable = (::GetErrorMode() & SEM_NOGPFAULTERRORBOX) == 0;
    p.coreLimit = 0;
    return p;
}

}  // namespace platform
