#pragma once
// Making the evidence index again from what the station itself keeps: the flat files of the upload
// items' dated backup directories (every line of a file there went out), the record files (when each
// went out), and the receipt files of the download item, delivered (download directory) or still
// being collected (its backup directory).
//
// What those files do not hold cannot come back: the MsgId of a line (empty in a rebuilt index), the
// lines sent of a file that later went to the error directory or still waits in the upload directory,
// and receipts whose delivered files another program has taken away.
#include <cstddef>

#include "settings/SystemSettings.h"
#include "trace/TraceIndex.h"

namespace rebuild {

struct RebuildCount {
    int files = 0;     // flat files and receipt files read
    int lines = 0;     // lines sent
    int receipts = 0;  // receipts
};

// How many lines, or receipts, a rebuild notes in one transaction of the index.
inline constexpr std::size_t kRebuildBatch = 10000;

// Empties `index` (open) and fills it from the files of `station` (its Settings loaded). Returns
// trace::kTraceOk or the index's error; a file that cannot be read is skipped.
int RebuildIndex(const settings::Station& station, trace::TraceIndex& index, RebuildCount* count = nullptr);

}  // namespace rebuild
