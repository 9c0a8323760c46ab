/*
 * Builds and recognises receipt file names from the message type table, and cuts the check-log
 * line out of a receipt's body. A collected name is prefix, minute stamp, "00" and marker;
 * ReceiptFileName puts it together, IsReceiptFileName tests for the same shape, and FinalName
 * later replaces the "00". The three have to change together.
 */
#include "download/ReceiptNames.h"

#include <cstdio>

#include "log/HVLog.h"
#include "message/MessageTypes.h"

namespace download {
namespace {

// The digits MinuteStamp writes for a four-digit year: 4 + 2 + 2 + 2 + 2.
constexpr std::size_t kStampLength = 12;

// A receipt file's name: the kind's prefix, the minute stamp, then this: "00" and the type's marker.
std::string NameEnd(const message::MessageType& type) {
    return "00" + std::string(type.marker);
}

// A field of the body: `length` characters at `offset`, ending early at the body's end.
std::string Field(std::string_view body, std::size_t offset, std::size_t length) {
    // substr throws for an offset past the end, hence the test; a length that runs over is merely
    // cut short.
    return offset >= body.size() ? std::string() : std::string(body.substr(offset, length));
}

}  // namespace

std::optional<std::string> ReceiptFileName(std::string_view messageType, std::string_view minuteStamp) {
    message::ReceiptOf r = message::FindReceipt(messageType);
    if (!r.type) return std::nullopt;
    return std::string(r.kind->filePrefix) + std::string(minuteStamp) + NameEnd(*r.type);
}

bool IsReceiptFileName(std::string_view name) {
    for (const message::MessageType& t : message::MessageTypes()) {
        const std::string suffix = NameEnd(t);
        for (std::string_view number : t.receipts) {
            std::string_view prefix = message::FindReceiptKind(number)->filePrefix;
            // With the total length exact, prefix, stamp and suffix cannot overlap, and the substr
            // below stays in range.
            if (name.size() != prefix.size() + kStampLength + suffix.size() || !name.starts_with(prefix) ||
                !name.ends_with(suffix))
                continue;
            std::string_view stamp = name.substr(prefix.size(), kStampLength);
            if (stamp.find_first_not_of("0123456789") == std::string_view::npos) return true;
        }
    }
    return false;
}

std::string MinuteStamp(const platform::LocalTime& t) {
    return Format("%04d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
}

std::string FinalName(std::string_view path, int second, int millisecond) {
    // The size is unsigned, so size() - 6 would wrap round for a shorter path.
    if (path.size() < 6) return std::string(path);
    // "PTRCV20260506093000.ENT" with second 7 and millisecond 45 becomes
    // "PTRCV202605060930070045.ENT", four characters longer.
    return std::string(path.substr(0, path.size() - 6)) + Format("%02d%04d", second, millisecond) +
           std::string(path.substr(path.size() - 4));
}

std::string ReceiptSummary(std::string_view messageType, std::string_view fileName, std::string_view body) {
    message::ReceiptOf receipt = message::FindReceipt(messageType);
    if (!receipt.type) return {};
    std::string line = "文件名[" + std::string(fileName) + "]";
    std::size_t at = message::kReceiptDataFrom;
    for (const message::ReceiptKeyField& f : receipt.type->receiptKeyFields) {
        if (!f.label.empty()) line += "\t" + std::string(f.label) + "[" + Field(body, at, f.length) + "]";
        // Fields without a label are not printed but still take up room in the body, so the offset
        // moves on for them too.
        at += f.length;
    }
    return line;
}

}  // namespace download
