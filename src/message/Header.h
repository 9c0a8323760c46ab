#pragma once
// Building and reading the 402-character header of HeadLayout.h: the same code lays out the station's
// messages and the stand-in's receipts, and reads them again on the other side.
#include <string>
#include <string_view>

#include "message/HeadLayout.h"

namespace message {

// The fields of a header that are not the same in every header.
struct HeadValues {
    std::string_view fileName;
    std::string_view messageType;
    std::string_view senderId;
    std::string_view time;
};

// The 402 characters of a header: the fixed fields as the layout gives them, the filler and the (still
// empty) signature field of their fill character, each value left-aligned in its field, padded with
// spaces and cut at the field's length. Callers that must refuse a value too long for its field check
// it against Span() first.
std::string LayOutHead(const HeadValues& values);

// The characters of `field` in `message` at the layout's offset: shorter or empty when the message is
// cut short.
std::string_view FieldText(std::string_view message, HeadField field);

// A field of the MSGHEAD block's data when that data starts at `dataFrom` (kBlockDataFrom in a header
// whose block name is "MSGHEAD"): shorter or empty past the message's end.
std::string_view BlockFieldText(std::string_view message, std::size_t dataFrom, HeadField field);

// What the signature covers: the message from kSignedFrom to its end, empty for a shorter message.
std::string_view SignedPart(std::string_view message);

// Puts `signature` over the start of the signature field of `message` (a header or longer), at most
// the field's 200 characters of it; the rest of the field stays as it was.
void PlaceSignature(std::string& message, std::string_view signature);

}  // namespace message
