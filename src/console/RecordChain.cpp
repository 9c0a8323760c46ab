#include "console/RecordChain.h"

#include "log/TimeText.h"
#include "trace/ChainReport.h"
#include "trace/TraceIndex.h"
#include "trace/TraceOptions.h"

namespace console {

std::string RecordChainSection(std::string_view homeDir, const logs::ProcessRecord& record,
                               const platform::Clock& clock) {
    if (record.ProcessType != logs::kUploadType || record.FileName.empty()) return {};
    trace::TraceIndex index(homeDir);
    if (index.Open() != trace::kTraceOk) return {};
    // the same name may come again on later days: the lines of the day this record tells of
    std::string day = record.ProcessedTime.substr(0, 10);
    trace::Chain chain = index.Find(record.FileName, day);
    if (chain.lines.empty()) return {};
    std::time_t hours = trace::MissingAfterHours(homeDir);
    std::string before = logs::FormatTime(clock, clock.Now() - hours * 3600);
    std::string text = "发送与回执：";
    for (const std::string& line : trace::ChainText(chain, before)) text += "\n" + line;
    return text;
}

}  // namespace console
