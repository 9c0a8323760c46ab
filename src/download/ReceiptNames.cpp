#include "download/ReceiptNames.h"

#include <cstdio>

#include "platform/StringFormat.h"

namespace download {
namespace {

struct ReceiptKind {
    std::string_view type;
    const char* pattern;  // "%s": the minute stamp
};

constexpr ReceiptKind kReceiptKinds[] = {
    {"ENT201", "PTRCV%s00.ENT"}, {"MFT201", "PTRCV%s00.MFT"}, {"TRN201", "PTRCV%s00.TRN"},
    {"COP201", "PTRCV%s00.COP"}, {"ENT301", "PTAUD%s00.ENT"}, {"TRN301", "PTAUD%s00.TRN"},
    {"COP301", "PTAUD%s00.COP"}, {"ENT901", "CTRCV%s00.ENT"}, {"MFT901", "CTRCV%s00.MFT"},
    {"TRN901", "CTRCV%s00.TRN"}, {"COP901", "CTRCV%s00.COP"},
};

// A field of the body: `length` characters at `offset`, ending early at the body's end.
std::string Field(std::string_view body, std::size_t offset, std::size_t length) {
    return offset >= body.size() ? std::string() : std::string(body.substr(offset, length));
}

}  // namespace

std::optional<std::string> ReceiptFileName(std::string_view messageType, std::string_view minuteStamp) {
    std::string stamp(minuteStamp);
    for (const ReceiptKind& k : kReceiptKinds)
        if (k.type == messageType) return Format(k.pattern, stamp.c_str());
    return std::nullopt;
}

bool IsReceiptFileName(std::string_view name) {
    constexpr std::size_t kStampLength = 12;
    for (const ReceiptKind& k : kReceiptKinds) {
        std::string_view pattern(k.pattern);
        std::size_t at = pattern.find("%s");
        std::string_view prefix = pattern.substr(0, at), suffix = pattern.substr(at + 2);
        if (name.size() != prefix.size() + kStampLength + suffix.size() || !name.starts_with(prefix) ||
            !name.ends_with(suffix))
            continue;
        std::string_view stamp = name.substr(prefix.size(), kStampLength);
        if (stamp.find_first_not_of("0123456789") == std::string_view::npos) return true;
    }
    return false;
}

std::string MinuteStamp(const platform::LocalTime& t) {
    return Format("%04d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
}

std::string FinalName(std::string_view path, int second, int millisecond) {
    if (path.size() < 6) return std::string(path);
    return std::string(path.substr(0, path.size() - 6)) + Format("%02d%04d", second, millisecond) +
           std::string(path.substr(path.size() - 4));
}

std::string ReceiptSummary(std::string_view messageType, std::string_view fileName, std::string_view body) {
    std::string name(fileName);
    std::string_view family = messageType.substr(0, 3);
    if (!ReceiptFileName(messageType, "")) return {};
    if (family == "ENT")
        return Format("文件名[%s]\t总单号[%s]\t分单号[%s]", name.c_str(), Field(body, 24, 32).c_str(),
                      Field(body, 56, 32).c_str());
    if (family == "MFT") return Format("文件名[%s]\t总单号[%s]", name.c_str(), Field(body, 39, 32).c_str());
    if (family == "TRN") return Format("文件名[%s]\t总单号[%s]", name.c_str(), Field(body, 24, 32).c_str());
    return Format("文件名[%s]\t快件运营单位代码[%s]\t经营单位代码[%s]", name.c_str(),
                  Field(body, 24, 10).c_str(), Field(body, 34, 10).c_str());
}

}  // namespace download
