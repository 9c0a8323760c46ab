#pragma once
// What a station process sets for itself at start, before it reads a secret or writes a file.
//
// The process holds the card's PIN and the transport's password in memory: a core file or a debugger
// attached by another process of the same user would show them in clear, so the process makes no core
// dump and cannot be attached to (Linux: PR_SET_DUMPABLE 0, RLIMIT_CORE 0, for its children too).
//
// The files and directories it makes are the station's data, read downstream by members of the
// station's group: the file-creation mask 027 makes them 0640 and 0750, nothing for others. Secret
// files are made 0600 on their own (PrivateFile.h).
namespace platform {

inline constexpr unsigned kStationUmask = 027;

// Turns core dumps and attaching off and sets the mask. Returns 0, or the error of the first setting
// that failed (the others are still made).
int ProtectProcess();

// What ProtectProcess set, as the process sees it now (for tests and status).
struct ProcessProtection {
    bool dumpable = true;         // a core dump or an attach is possible
    unsigned long coreLimit = 0;  // RLIMIT_CORE's soft limit in bytes
    unsigned umask = 0;
};
ProcessProtection CurrentProtection();

}  // namespace platform
