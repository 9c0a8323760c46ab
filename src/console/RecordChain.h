#pragma once
// What the console shows below the five values of a row of its file list: for a flat file that was
// sent, the chain of its lines from the evidence index (trace/TraceIndex.h), as stationctl trace
// shows it. The message box keeps its text; this is its second section.
#include <string>
#include <string_view>

#include "log/ProcessRecord.h"
#include "platform/Clock.h"

namespace console {

// The second section for `record` in the home `homeDir`: a heading and one line per line sent of the
// flat file on the day it was processed and per receipt that answered it (GBK). Empty for a receipt
// record, or when the index holds nothing of the file or cannot be opened.
std::string RecordChainSection(std::string_view homeDir, const logs::ProcessRecord& record,
                               const platform::Clock& clock);

}  // namespace console
