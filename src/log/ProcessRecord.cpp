/*
 * Appends records to the current day's record file and reads them back token by token. Both
 * AppendProcessRecord overloads end in AppendLine, while ReadProcessRecord keeps no state between
 * calls: the caller hands back position. The path is taken from the clock at each call, so
 * position is an offset into that day's file alone.
 */
#include "log/ProcessRecord.h"

#include <cerrno>
#include <cstdarg>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/InputFile.h"
#include "platform/StringFormat.h"

namespace logs {
namespace {

constexpr std::size_t kReadChunk = 4096;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int AppendLine(const LogContext& ctx, const std::string& text) {
    std::string path = RecordFilePath(ctx);
    std::string line = text + "\r\n";
    int e = platform::AppendToFile(path, line);
    // The directory is made only after an append failed for want of it, so the usual append costs
    // no extra call.
    if (e == ENOENT) {
        std::string dir = platform::HomeLayout(ctx.homeDir).ModuleLogDir(ctx.module);
        if (platform::CreateDirectories(dir) == 0) e = platform::AppendToFile(path, line);
    }
    return e == 0 ? 0 : kRecordFileCannotAppend;
}

}  // namespace

int AppendProcessRecord(const LogContext& ctx, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatV(format, args);
    va_end(args);
    return AppendLine(ctx, text);
}

int AppendProcessRecord(const LogContext& ctx, const ProcessRecord& r) {
    return AppendLine(ctx, r.FileName + "\t" + r.ProcessType + "\t" + r.CreatedTime + "\t" + r.ProcessedTime +
                               "\t" + r.Result);
}

int ReadProcessRecord(const LogContext& ctx, std::int64_t& position, ProcessRecord& record) {
    record = ProcessRecord{};
    platform::InputFile file;
    if (file.Open(RecordFilePath(ctx)) != 0 || file.Seek(position) != 0) return kRecordFileCannotOpen;
    std::string* fields[] = {&record.FileName, &record.ProcessType, &record.CreatedTime,
                             &record.ProcessedTime, &record.Result};
    // These live outside the chunk loop, so a token split between two chunks is carried on in the
    // same field.
    std::size_t field = 0;
    bool inToken = false;
    std::string chunk;
    for (;;) {
        std::int64_t chunkStart = file.Position();
        if (file.Read(kReadChunk, chunk) != 0) return kRecordFileCannotOpen;
        if (chunk.empty()) {
            record = ProcessRecord{};  // nothing is consumed: the position stays before the unfinished record
            return kRecordEnd;
        }
        for (std::size_t i = 0; i < chunk.size(); ++i) {
            if (!IsSpace(chunk[i])) {
                fields[field]->push_back(chunk[i]);
                inToken = true;
            } else if (inToken) {
                inToken = false;
                if (++field == std::size(fields)) {
                    // The position stops at the blank that ended the fifth token: for a, b, c, d,
                    // e joined by tabs from offset 0 it is 9, the CR, which the next call skips.
                    position = chunkStart + static_cast<std::int64_t>(i);
                    return kRecordRead;
                }
            }
        }
    }
}

}  // namespace logs
