/*
 * Builds a header by walking kHeadLayout row by row and reads fields back by the same table's
 * offsets. The reading functions return views into the caller's message, so that text must outlive
 * them.
 */
#include "message/Header.h"

#include <algorithm>

namespace message {
namespace {

// string_view::substr throws when the offset lies past the end, so a message cut short gets an
// empty view instead.
std::string_view Cut(std::string_view text, std::size_t offset, std::size_t length) {
    return offset >= text.size() ? std::string_view() : text.substr(offset, length);
}

std::string_view ValueOf(const HeadValues& v, HeadField field) {
    switch (field) {
        case HeadField::FileName:
            return v.fileName;
        case HeadField::MessageType:
            return v.messageType;
        case HeadField::SenderId:
            return v.senderId;
        case HeadField::Time:
            return v.time;
        default:
            return {};
    }
}

}  // namespace

std::string LayOutHead(const HeadValues& values) {
    std::string out;
    out.reserve(kHeadLength);
    for (const HeadFieldDef& d : kHeadLayout) {
        // Cutting the value at d.length also keeps the padding count below from wrapping round; a
        // five-character file name is followed by 59 blanks.
        std::string_view text = d.fixed.empty() ? ValueOf(values, d.field).substr(0, d.length) : d.fixed;
        out += text;
        out.append(d.length - text.size(), d.fill);
    }
    return out;
}

std::string_view FieldText(std::string_view message, HeadField field) {
    return Cut(message, Span(field).offset, Span(field).length);
}

std::string_view BlockFieldText(std::string_view message, std::size_t dataFrom, HeadField field) {
    HeadSpan s = BlockSpan(field);
    return Cut(message, dataFrom + s.offset, s.length);
}

std::string_view SignedPart(std::string_view message) {
    return Cut(message, kSignedFrom, std::string_view::npos);
}

void PlaceSignature(std::string& message, std::string_view signature) {
    HeadSpan field = Span(HeadField::Signature);
    std::size_t n = std::min(signature.size(), field.length);
    // Replacing n characters by n keeps every later offset. std::string::replace throws if the
    // message ends before offset 122.
    message.replace(field.offset, n, signature.substr(0, n));
}

}  // namespace message
