#pragma once
// Where a received message that is not stored as a receipt is kept, raw, instead of being lost: one
// that fails the header or signature check (not trusted), one whose blocks cannot be read, and one of
// a message type that has no receipt name. The directory is "quarantine" beside the download item's
// backup directory (for "receipt-backup/" it is "quarantine/", for "/data/rcv/backup/" it is
// "/data/rcv/quarantine/"), one file per message, "Q" + YYYYMMDDhhmmss + "-" + milliseconds + "-" + a
// number + ".msg", whole or not at all. The message may leave its queue only once its file is written.
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace download {

// The quarantine directory for a backup directory (with its trailing separator).
std::string QuarantineDirectory(std::string_view backupDir);

// Writes `raw` to a new file of its own in `dir` (created when missing), flushed to disk, and logs
// under `module` why the message is kept and where. Returns 0, or the file system's error (logged;
// nothing was written).
int KeepInQuarantine(std::string_view module, std::string_view dir, std::string_view raw,
                     std::string_view why, const platform::Clock& clock, std::string* path = nullptr);

// Removes the hidden temporaries a killed pass left in the quarantine directory `dir` (a message is
// written whole under one before it gets its name); called at the start of a pass. Returns how many.
int RemoveQuarantineTemporaries(std::string_view module, std::string_view dir);

}  // namespace download
