#pragma once
// Delivery of a finished receipt file into the download directory, so that a downstream program never
// finds a partial file under a receipt's name there and a kill delivers nothing twice, also when the
// download directory lies on another file system than the backup directory (a disk or share of its
// own).
//
// The file is first put whole into the staging directory: ".delivering", a hidden subdirectory of the
// download directory and so on its file system (hidden by attribute too on Windows), which programs
// reading the download directory's receipt files do not look into. On one file system it gets a further
// name there (a hard link: no copy); across file systems it is copied under "NAME.part", flushed, and
// renamed to NAME. Then the backup file is removed, and the staged file is renamed into the download
// directory under its final name, never replacing a file there. A kill between these steps leaves a
// whole file in the staging directory (and perhaps its backup), which FinishStaged completes before the
// next pass receives.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"

namespace download {

inline constexpr std::string_view kStagingName = ".delivering";

// The staging directory of a download directory (both with their trailing separator).
std::string StagingDirectory(std::string_view downloadDir);

// Delivers `source` (a receipt file of the backup directory) as the final form of `destination`
// (FinalName with the clock's second and millisecond) and sets `destination` to it. A name that is
// taken is never replaced: the millisecond field counts on (0000 to 9999, then round) until a free name
// is found. Only a regular file is delivered, never a link or what one points to. Returns 0, ELOOP for
// a source that is no regular file, or the error of the step that failed (ENOSPC for a full download
// volume): the source then stays in the backup directory and nothing is under a receipt's name in the
// download directory; a staged file left behind is taken up by FinishStaged.
int DeliverReceipt(std::string_view source, std::string& destination, const platform::Clock& clock);

struct StagedDelivery {
    std::string source;         // the backup file it came from
    bool sourceHeldIt = false;  // the backup file was still there with the same bytes (now removed)
    std::string destination;    // the final path it now has in the download directory
    int error = 0;              // 0, or why it is still staged
};

// Completes what a killed pass staged: the backup file of each whole staged file is removed when it
// still holds the same bytes (a later file collected under the same name is left alone), and the
// staged file is renamed into `downloadDir`; partial copies ("*.part") are removed. Returns what was
// found staged, in name order, each with the outcome of its completion.
std::vector<StagedDelivery> FinishStaged(std::string_view backupDir, std::string_view downloadDir);

// The name a receipt file was collected under for the final name of its delivery ("PTRCV" + minute +
// "00.ENT" for "PTRCV" + minute + second + millisecond + ".ENT"); empty when `finalName` is no such name.
std::string CollectedNameOf(std::string_view finalName);

}  // namespace download
