#pragma once
// The layout of the 402-character header in front of every message the station sends or receives, as
// doc/formats.md "Message header" describes it. The receiving side reads it at fixed offsets, so this
// table is the one place a field's offset and length are written: the send pass, the receive pass and
// the data-centre stand-in all lay out and read headers through it.
#include <cstddef>
#include <span>
#include <string_view>

namespace message {

// The fields of the header, in the order they follow each other.
enum class HeadField {
    Version,
    Reserved,
    FileName,
    Filler,
    Signature,
    BlockNameLength,
    BlockName,
    BlockLength,
    MessageType,
    SenderId,
    Spare,
    Time,
    Trailer,
};

// One row of the layout. A field with `fixed` content always holds it; one with `fill` and no
// `fixed` content is built of that character alone (a value, where a field takes one, is
// left-aligned and padded with it).
struct HeadFieldDef {
    HeadField field;
    std::string_view name;
    std::size_t offset;
    std::size_t length;
    std::string_view fixed;
    char fill;
};

inline constexpr HeadFieldDef kHeadLayout[] = {
    {HeadField::Version, "version", 0, 3, "1.1", ' '},
    {HeadField::Reserved, "reserved", 3, 4, "0000", ' '},
    {HeadField::FileName, "file name", 7, 64, "", ' '},  // upper case, space padded
    {HeadField::Filler, "filler", 71, 51, "", 'A'},
    {HeadField::Signature, "signature", 122, 200, "", ' '},  // the card's signature text over its start
    {HeadField::BlockNameLength, "block name length", 322, 8, "00000007", ' '},
    {HeadField::BlockName, "block name", 330, 7, "MSGHEAD", ' '},
    {HeadField::BlockLength, "block length", 337, 8, "00000057", ' '},
    {HeadField::MessageType, "message type", 345, 6, "", ' '},  // "MFT101", "ENT201" ...
    {HeadField::SenderId, "sender ID", 351, 18, "", ' '},
    {HeadField::Spare, "spare", 369, 18, "", ' '},
    {HeadField::Time, "time", 387, 12, "", ' '},  // YYYYMMDDhhmm, local time of building
    {HeadField::Trailer, "trailer", 399, 3, "111", ' '},
};

// Where a field starts and how many characters it takes.
struct HeadSpan {
    std::size_t offset;
    std::size_t length;
};

constexpr const HeadFieldDef& DefOf(HeadField field) {
    return kHeadLayout[static_cast<std::size_t>(field)];
}

constexpr HeadSpan Span(HeadField field) {
    return {DefOf(field).offset, DefOf(field).length};
}

inline constexpr std::size_t kHeadLength = 402;

// The card signs the message from the MSGHEAD block to its end: the block and the data behind it.
inline constexpr std::size_t kSignedFrom = Span(HeadField::BlockNameLength).offset;

// The MSGHEAD block's data: the fields from the message type to the trailer. The receive side finds it
// behind the block name the message carries, so it reads these fields relative to the data's start.
inline constexpr std::size_t kBlockDataFrom = Span(HeadField::MessageType).offset;
inline constexpr std::size_t kBlockDataLength = kHeadLength - kBlockDataFrom;

// The span of a field of the MSGHEAD block's data, counted from the data's start.
constexpr HeadSpan BlockSpan(HeadField field) {
    return {Span(field).offset - kBlockDataFrom, Span(field).length};
}

namespace layout_check {

constexpr bool RowsFollowEachOther() {
    std::size_t at = 0, index = 0;
    for (const HeadFieldDef& d : kHeadLayout) {
        if (static_cast<std::size_t>(d.field) != index++ || d.offset != at) return false;
        if (!d.fixed.empty() && d.fixed.size() != d.length) return false;
        at += d.length;
    }
    return at == kHeadLength;
}

constexpr std::size_t Number(std::string_view digits) {
    std::size_t n = 0;
    for (char c : digits) n = n * 10 + static_cast<std::size_t>(c - '0');
    return n;
}

}  // namespace layout_check

static_assert(layout_check::RowsFollowEachOther(), "the header's fields must follow each other and fill 402");
static_assert(layout_check::Number(DefOf(HeadField::BlockNameLength).fixed) ==
              Span(HeadField::BlockName).length);
static_assert(layout_check::Number(DefOf(HeadField::BlockLength).fixed) == kBlockDataLength);

}  // namespace message
