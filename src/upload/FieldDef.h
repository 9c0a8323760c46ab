#pragma once
// One field of a fixed-width flat-file record. A record kind is described by a constant table of
// these in record order; the record's layout follows from the widths alone.
#include <cstdint>
#include <span>
#include <string_view>

namespace upload {

inline constexpr std::int32_t FIELD_TEXT = 1;
inline constexpr std::int32_t FIELD_NUMBER = 2;
inline constexpr std::int32_t FIELD_DATETIME = 12;

struct FieldDef {
    std::int32_t seq;       // 1-based position in its table
    std::string_view name;  // shown in the validators' messages
    std::int32_t kind;      // FIELD_TEXT, FIELD_NUMBER or FIELD_DATETIME
    std::int32_t length;    // characters; for a number the digits, the point not counted
    std::int32_t decimals;  // digits after the point (numbers only)
    std::int16_t required;  // 1 required, 0 optional
};

using FieldTable = std::span<const FieldDef>;

// Characters the field takes on the line: a number with decimals carries its point as well.
constexpr int FieldWidth(const FieldDef& f) {
    return f.kind == FIELD_NUMBER && f.decimals > 0 ? f.length + 1 : f.length;
}

// Characters of a whole record laid out by `table`.
constexpr int RecordWidth(FieldTable table) {
    int width = 0;
    for (const FieldDef& f : table) width += FieldWidth(f);
    return width;
}

// Offset of the field `name` within records of `table`, or -1 when the table has no such field.
constexpr int FieldOffset(FieldTable table, std::string_view name) {
    int offset = 0;
    for (const FieldDef& f : table) {
        if (f.name == name) return offset;
        offset += FieldWidth(f);
    }
    return -1;
}

}  // namespace upload
