#pragma once
// What a rebuild reads out of the station's files, one file's text at a time, without the disk: the
// record files (when each flat file went out), the names in the backup directories, and the receipt
// files. RebuildIndex walks the directories and hands each file's text here.
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trace/TraceIndex.h"

namespace rebuild {

// When each flat file went out: the processing time ("YYYY/MM/DD-hh:mm:ss") of its "上载成功" record,
// by its name and the day ("YYYYMMDD") of that time, the day of the dated backup directory it went to.
using SentTimes = std::map<std::pair<std::string, std::string>, std::string>;

// Adds the "上载成功" records of one record file's text to `times` (a later record of the same name
// and day wins); every other line, whole or not, is passed over.
void ReadSentTimes(std::string_view recordText, SentTimes& times);

// The name a file of the backup directory was sent and recorded under: GBK, upper case, and without
// what the move into the backup directory added to make it unique ("X.ENT.12345" was "X.ENT"); empty
// for a name that is not a flat file's.
std::string SentName(std::string_view onDisk);

// The receipt code ("ENT301") of a receipt file collected under `collected`, or empty.
std::string ReceiptCodeOf(std::string_view collected);

// The receipts of one receipt file's text, of the receipt code `code`, collected under `collected`
// and delivered as `deliveredAs` (empty: not delivered), numbered by their line in the text (1 for
// the first). A line that is no receipt, or whose facts cannot be read, is passed over.
std::vector<trace::Receipt> ReadReceipts(std::string_view text, std::string_view code,
                                         std::string_view collected, std::string_view deliveredAs);

}  // namespace rebuild
