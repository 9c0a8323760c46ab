#pragma once
// What the console shows of the passes' work: the lines appended to today's day log and the records
// appended to today's record file since the last look, and the upload and download counters. Nothing
// stays open and nothing is saved; a new day's file (or the first look) starts at that file's end,
// so a console started mid-day shows only what happens while it runs.
#include <cstdint>
#include <string>
#include <vector>

#include "log/LogContext.h"
#include "log/ProcessRecord.h"

namespace console {

struct TransferCounters {
    int total = 0;
    int success = 0;
    int failure = 0;
};

class ConsoleFeeds {
  public:
    // A day-log line is read into 1,025 bytes: at most 1,024 characters, its line end included.
    static constexpr std::size_t kLineBufferSize = 1025;

    // Back to the state of a console just started: positions 0, no current files.
    void Reset();

    // The day-log lines appended since the last call, oldest first, each without its line end (a
    // longer line comes as several pieces). Moves to the end of today's file when it is a new one.
    std::vector<std::string> ReadNewLogLines(const logs::LogContext& ctx);

    // The records appended since the last call, oldest first, counted into the counters: "上载" and
    // "下载" records raise their total and their success counter when the result is exactly "上载成功" /
    // "下载成功", else their failure counter; other process types are returned and not counted.
    std::vector<logs::ProcessRecord> ReadNewRecords(const logs::LogContext& ctx);

    const TransferCounters& Upload() const { return upload_; }
    const TransferCounters& Download() const { return download_; }
    std::int64_t LogPosition() const { return logPosition_; }
    std::int64_t RecordPosition() const { return recordPosition_; }
    const std::string& CurrentLogPath() const { return logPath_; }
    const std::string& CurrentRecordPath() const { return recordPath_; }

  private:
    std::int64_t logPosition_ = 0;
    std::string logPath_;
    std::int64_t recordPosition_ = 0;
    std::string recordPath_;
    TransferCounters upload_;
    TransferCounters download_;
};

}  // namespace console
