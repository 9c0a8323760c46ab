#include "upload/MessageHead.h"

#include <cstdio>

#include "message/Header.h"
#include "message/MessageTypes.h"

namespace upload {
namespace {

using message::HeadField;
using message::Span;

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

int BuildMessageHead(std::string& fileName, std::string_view sendId, const platform::Clock& clock,
                     std::string& head) {
    UpperCaseGbk(fileName);
    const message::MessageType* type = message::MessageTypeOfMarkedName(fileName);
    if (!type) return -1;
    if (fileName.size() > Span(HeadField::FileName).length) return -2;
    const std::size_t idLength = Span(HeadField::SenderId).length;
    if (sendId.size() > idLength) return -3;

    platform::LocalTime t = clock.LocalNow();
    char time[32];
    int n =
        std::snprintf(time, sizeof time, "%04d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute);
    if (n < 0 || static_cast<std::size_t>(n) != Span(HeadField::Time).length) return -4;  // a year past 9999

    std::string paddedId(idLength - sendId.size(), '0');
    paddedId += sendId;
    head = message::LayOutHead({fileName, type->code, paddedId, time});
    return 0;
}

}  // namespace upload
