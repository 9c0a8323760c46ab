#include "upload/MessageHead.h"

#include <cstdio>

namespace upload {
namespace {

// Search order of the type markers: a name holding several gets the first of this list.
constexpr std::string_view kMarkers[][2] = {
    {".ENT", "ENT101"},
    {".MFT", "MFT101"},
    {".TRN", "TRN101"},
    {".COP", "COP101"},
};

// Upper-cases ASCII letters of a GBK text. A lead byte takes the next byte with it, so a trail byte
// that happens to be a lower-case letter keeps its Chinese character intact.
void UpperCaseGbk(std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x81 && c <= 0xFE) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            text[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
}

}  // namespace

std::string_view HeadField(std::string_view head, HeadSpan field) {
    if (field.offset >= head.size()) return {};
    return head.substr(field.offset, field.length);
}

int BuildMessageHead(std::string& fileName, std::string_view sendId, const platform::Clock& clock,
                     std::string& head) {
    UpperCaseGbk(fileName);
    std::string_view code;
    for (const auto& marker : kMarkers) {
        if (fileName.find(marker[0]) != std::string::npos) {
            code = marker[1];
            break;
        }
    }
    if (code.empty()) return -1;
    if (fileName.size() > MessageHead::kFileName.length) return -2;
    if (sendId.size() > MessageHead::kSenderId.length) return -3;

    platform::LocalTime t = clock.LocalNow();
    char time[32];
    std::snprintf(time, sizeof time, "%04d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute);

    std::string out;
    out.reserve(MessageHead::kLength);
    out += "1.1";
    out += "0000";
    out += fileName;
    out.append(MessageHead::kFileName.length - fileName.size(), ' ');
    out.append(MessageHead::kFiller.length, 'A');
    out.append(MessageHead::kSignature.length, ' ');
    out += "00000007MSGHEAD";
    out += "00000057";
    out += code;
    out.append(MessageHead::kSenderId.length - sendId.size(), '0');
    out += sendId;
    out.append(MessageHead::kSpare.length, ' ');
    out += time;
    out += "111";
    if (out.size() != MessageHead::kLength) return -4;  // a clock reading a year past 9999
    head = std::move(out);
    return 0;
}

}  // namespace upload
