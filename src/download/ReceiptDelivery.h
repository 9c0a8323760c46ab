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
//
// A file that a batch both begins and finishes (its receipts all came in that batch) never goes into the
// backup directory: it is written whole into the staging directory as "FINAL.part", flushed, renamed to
// "FINAL.new", and once the batch is stored renamed into the download directory as FINAL. Many such files
// share one flush of each directory, and a name that comes back within the batch is no clash there.
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"

namespace download {

inline constexpr std::string_view kStagingName = ".delivering";
// A whole file in the staging directory that no backup file stands behind, and a file still being
// written there (removed by FinishStaged: what it holds is in its backup file or in no stored batch).
inline constexpr std::string_view kStagedSuffix = ".new";
inline constexpr std::string_view kPartSuffix = ".part";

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

// Names for files to be written straight into the staging directory: each the final form of a receipt
// file name with the clock's second and millisecond, counting the millisecond on past every name taken in
// the download or staging directory and every name handed out since Forget. Within one second the
// millisecond field only grows from name to name, so that the names of files delivered together keep
// their order, whatever their type.
class StagedNamer {
  public:
    StagedNamer(std::string_view downloadDir, const platform::Clock& clock);
    // The final name (no directory) for a file collected as `collected`; empty when none is free.
    std::string Next(std::string_view collected);
    // Forgets the names handed out (they are on disk now, where Next looks too).
    void Forget() { given_.clear(); }

  private:
    std::string download_, staging_;
    const platform::Clock& clock_;
    std::vector<std::string> given_;
    int lastSecond_ = -1, lastMs_ = -1;
};

// Writes `data` whole as `finalName` + kStagedSuffix into the staging directory of `downloadDir` (made
// when missing): under kPartSuffix first, flushed, then renamed. The staging directory is not flushed:
// the caller flushes it once (SyncDirectory) before the batch is noted as stored. Returns 0 or the
// error (nothing of the file then stays under the staged name).
int WriteStaged(std::string_view downloadDir, std::string_view finalName, std::string_view data);

// Renames the staged `finalName` + kStagedSuffix into `downloadDir` as `finalName`, never replacing a
// file there (the millisecond counts on to a free name, and `finalName` is set to it). Not flushed: the
// caller flushes the download directory and then the staging directory once for all of a batch.
// Returns 0 or the error (the file stays staged, for FinishStaged).
int RenameStagedIn(std::string_view downloadDir, std::string& finalName);

struct StagedDelivery {
    std::string source;         // the backup file it came from; empty for one written staged
    bool sourceHeldIt = false;  // the backup file was still there with the same bytes (now removed)
    std::string destination;    // the final path it now has in the download directory
    int error = 0;              // 0, or why it is still staged
};

// Completes what a killed pass staged: the backup file of each whole staged file is removed when it
// still holds the same bytes (a later file collected under the same name is left alone), and the
// staged file is renamed into `downloadDir`; partial copies ("*.part") are removed. A file written
// staged ("*.new") left by a batch that was not stored must be removed before (ReceiveJournal::RollBack);
// those left are renamed in, their backup directory never looked at. Returns what was
// found staged, in name order, each with the outcome of its completion.
std::vector<StagedDelivery> FinishStaged(std::string_view backupDir, std::string_view downloadDir);

// The name a receipt file was collected under for the final name of its delivery ("PTRCV" + minute +
// "00.ENT" for "PTRCV" + minute + second + millisecond + ".ENT"); empty when `finalName` is no such name.
std::string CollectedNameOf(std::string_view finalName);

}  // namespace download
