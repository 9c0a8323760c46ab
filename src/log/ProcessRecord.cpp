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

// A field as the record holds it: a blank, a tab or any other control byte as \xHH, so that no name
// or text can end the field or the record early and add fields of its own.
std::string EncodedField(std::string_view field) {
    std::string out;
    for (unsigned char c : field) {
        if (c > 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        out += Format("\\x%02X", c);
    }
    return out;
}

// The field with the blanks and tabs a record writes as \x20 and \x09 back; other control bytes stay
// escaped, as they are shown.
void DecodeField(std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        auto hex = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        };
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x' && hex(field[i + 2]) >= 0 &&
            hex(field[i + 3]) >= 0) {
            int value = hex(field[i + 2]) * 16 + hex(field[i + 3]);
            if (value == 0x20 || value == 0x09) {
                out += static_cast<char>(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    field = std::move(out);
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
    return AppendLine(ctx, EncodedField(r.FileName) + "\t" + EncodedField(r.ProcessType) + "\t" +
                               EncodedField(r.CreatedTime) + "\t" + EncodedField(r.ProcessedTime) + "\t" +
                               EncodedField(r.Result));
}

int ReadProcessRecord(const LogContext& ctx, std::int64_t& position, ProcessRecord& record) {
    record = ProcessRecord{};
    platform::InputFile file;
    if (file.Open(RecordFilePath(ctx)) != 0 || file.Seek(position) != 0) return kRecordFileCannotOpen;
    std::string* fields[] = {&record.FileName, &record.ProcessType, &record.CreatedTime,
                             &record.ProcessedTime, &record.Result};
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
                    position = chunkStart + static_cast<std::int64_t>(i);
                    for (std::string* f : fields) DecodeField(*f);
                    return kRecordRead;
                }
            }
        }
    }
}

}  // namespace logs
