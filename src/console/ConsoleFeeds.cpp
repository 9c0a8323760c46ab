#include "console/ConsoleFeeds.h"

#include "log/DayLog.h"

namespace console {
namespace {

// A new day's file (or the first look) is followed from its end at this moment; a file that does
// not exist yet is then followed from its start once it appears.
void FollowFrom(std::int64_t& position, std::string& current, const std::string& today) {
    if (today == current) return;
    logs::FileEndPosition(position, today);
    current = today;
}

void Count(TransferCounters& counters, const std::string& result, const char* success) {
    ++counters.total;
    if (result == success)
        ++counters.success;
    else
        ++counters.failure;
}

}  // namespace

void ConsoleFeeds::Reset() {
    logPosition_ = recordPosition_ = 0;
    logPath_.clear();
    recordPath_.clear();
}

std::vector<std::string> ConsoleFeeds::ReadNewLogLines(const logs::LogContext& ctx) {
    FollowFrom(logPosition_, logPath_, logs::DayLogPath(ctx));
    std::vector<std::string> lines;
    std::string line;
    while (logs::ReadDayLogLine(ctx, logPosition_, line, kLineBufferSize) == logs::kDayLogLineRead) {
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::vector<logs::ProcessRecord> ConsoleFeeds::ReadNewRecords(const logs::LogContext& ctx) {
    FollowFrom(recordPosition_, recordPath_, logs::RecordFilePath(ctx));
    std::vector<logs::ProcessRecord> records;
    logs::ProcessRecord record;
    while (logs::ReadProcessRecord(ctx, recordPosition_, record) == logs::kRecordRead) {
        if (record.ProcessType == logs::kUploadType)
            Count(upload_, record.Result, logs::kUploadSuccess);
        else if (record.ProcessType == logs::kDownloadType)
            Count(download_, record.Result, logs::kDownloadSuccess);
        records.push_back(record);
    }
    return records;
}

}  // namespace console
