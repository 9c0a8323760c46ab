#pragma once
// The record file: one line per flat file sent or receipt delivered, five fields joined by tabs,
//   FileName \t ProcessType \t CreatedTime \t ProcessedTime \t Result CR LF
// appended by the passes and followed by the console, which reads it back token by token from the
// byte offset it reached last time.
#include <cstdint>
#include <string>

#include "log/LogContext.h"

namespace logs {

struct ProcessRecord {
    std::string FileName;       // the flat file's name, or the receipt file's name or path
    std::string ProcessType;    // kUploadType or kDownloadType
    std::string CreatedTime;    // FormatTime of the file's creation (receipts: time of delivery)
    std::string ProcessedTime;  // FormatNow when its processing began (receipts: time of delivery)
    std::string Result;         // kUploadSuccess, kDownloadSuccess or the failure text

    bool operator==(const ProcessRecord&) const = default;
};

inline constexpr const char* kUploadType = "上载";
inline constexpr const char* kDownloadType = "下载";
inline constexpr const char* kUploadSuccess = "上载成功";
inline constexpr const char* kDownloadSuccess = "下载成功";

// ReadProcessRecord: a record was read and more text follows it / the end of the file was reached.
inline constexpr int kRecordRead = 0;
inline constexpr int kRecordEnd = 1;
// ReadProcessRecord: the record file cannot be opened (or the position lies before its start).
inline constexpr int kRecordFileCannotOpen = -1033;
// AppendProcessRecord: the record file cannot be opened for appending.
inline constexpr int kRecordFileCannotAppend = -1034;

// Appends the formatted text and a line end to today's record file with one open-write-close, so a
// reader never sees half a record. The log directory and the module's directory are created when
// missing, so no record is lost to a fresh home. Returns 0 or kRecordFileCannotAppend.
int AppendProcessRecord(const LogContext& ctx, const char* format, ...)
    __attribute__((format(gnu_printf, 2, 3)));
// The same with the five fields joined by tabs; in each field a blank, a tab and any other control
// byte is written as \xHH, so no field can end early or add fields.
int AppendProcessRecord(const LogContext& ctx, const ProcessRecord& record);

// Reads the next five whitespace-separated tokens from `position` into the fields of `record` (which
// is cleared first). Returns kRecordRead with `position` moved behind the fifth token when text follows
// it; kRecordEnd with an empty record when the end of the file came first, and `position` left where it
// was, so a record whose line end is not written yet is read whole once more text follows it;
// kRecordFileCannotOpen. The \x20 and \x09 of a field are read back as the blank and the tab they
// stand for.
int ReadProcessRecord(const LogContext& ctx, std::int64_t& position, ProcessRecord& record);

}  // namespace logs
