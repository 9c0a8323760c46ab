#pragma once
// Builds data lines from the field tables: every field gets a value that passes its checks unless the
// caller sets it, so a test states only what it changes.
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "upload/FieldTables.h"
#include "upload/LineItems.h"

namespace sample {

using Overrides = std::vector<std::pair<std::string_view, std::string>>;

// An 8-character length item.
inline std::string Len(std::size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%08zu", n);
    return buf;
}

inline std::string Pad(std::string text, int width) {
    if (static_cast<int>(text.size()) < width)
        text.append(static_cast<std::size_t>(width) - text.size(), ' ');
    return text.substr(0, static_cast<std::size_t>(width));
}

// A value that passes fieldCheck and every rule of the validators.
inline std::string GoodValue(const upload::FieldDef& f) {
    using namespace upload;
    if (f.kind == FIELD_NUMBER) {
        std::string digits(static_cast<std::size_t>(f.length - f.decimals), '0');
        digits.back() = '7';
        return f.decimals > 0 ? digits + "." + std::string(static_cast<std::size_t>(f.decimals), '5')
                              : digits;
    }
    if (f.kind == FIELD_DATETIME)
        return std::string("20110624123059").substr(0, static_cast<std::size_t>(f.length));
    if (f.name == "CURR_CODE") return "USD";
    if (f.name == "I_E_FLAG") return "I";
    if (f.name == "ENTRY_TYPE") return "0";
    return Pad(std::string(f.name.substr(0, 1)) + "1", f.length);
}

// A record of `table` (cut to its first `fields` rows when given) with the named fields replaced;
// a replacement shorter than the field's width is padded with spaces, a longer one is cut.
inline std::string Record(upload::FieldTable table, const Overrides& set = {}, std::size_t fields = 0) {
    if (fields) table = table.first(fields);
    std::string out;
    for (const upload::FieldDef& f : table) {
        std::string value = GoodValue(f);
        for (const auto& [name, v] : set)
            if (name == f.name) value = v;
        out += Pad(value, upload::FieldWidth(f));
    }
    return out;
}

// tag + length item + record.
inline std::string Block(std::string_view tag, const std::string& record) {
    return std::string(tag) + Len(record.size()) + record;
}

// The list part: the list tag before the first record, a length item before each.
inline std::string List(std::string_view tag, const std::vector<std::string>& records) {
    std::string out;
    for (std::size_t i = 0; i < records.size(); ++i)
        out += (i == 0 ? std::string(tag) : "") + Len(records[i].size()) + records[i];
    return out;
}

inline std::string MftLine(int lists, const Overrides& head = {}, const Overrides& list = {}) {
    return Block(upload::kDataHeadTag, Record(upload::mftHeadFields, head)) +
           List(upload::kDataListTag, std::vector<std::string>(static_cast<std::size_t>(lists),
                                                               Record(upload::mftListFields, list)));
}

inline std::string EntLine(bool longForm, int lists, const Overrides& head = {}, const Overrides& list = {}) {
    std::size_t fields = longForm ? 0 : upload::kEntShortHeadFieldCount;
    return Block(upload::kDataHeadTag, Record(upload::entHeadFields, head, fields)) +
           List(upload::kDataListTag, std::vector<std::string>(static_cast<std::size_t>(lists),
                                                               Record(upload::entListFields, list)));
}

inline std::string TrnLine(int lists, const Overrides& head = {}, const Overrides& list = {}) {
    return Block(upload::kDataHeadTag, Record(upload::trnHeadFields, head)) +
           List(upload::kDataListTag, std::vector<std::string>(static_cast<std::size_t>(lists),
                                                               Record(upload::trnListFields, list)));
}

inline std::string CopLine(int records, const Overrides& set = {}) {
    return List(upload::kProtocolDataTag,
                std::vector<std::string>(static_cast<std::size_t>(records), Record(upload::copFields, set)));
}

}  // namespace sample
