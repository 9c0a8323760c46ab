#pragma once
// The structural part every validator shares: finding a header record behind its tag and length
// item, finding list record n, and walking a record's fields. Each type words its own faults.
#include <initializer_list>
#include <string>
#include <string_view>

#include "upload/FieldDef.h"

namespace upload {

// Messages of a header block's structural faults, in the order they are checked.
struct HeadFrameTexts {
    const char* tooShortForTag;
    const char* badTag;
    const char* tooShortForLength;
    const char* badLength;
    const char* tooShortForRecord;
};

// Messages of a list record's structural faults; each takes the record number.
struct ListFrameTexts {
    const char* tooShort;
    const char* badTag;
    const char* badLength;
};

// Checks the header block at the start of `line`: `tag`, then a length item reading one of
// `lengths`, then that many characters. Returns 0 with `length` set, or -1 with the fault's message
// in `errText`.
int CutHeadRecord(std::string_view line, std::string_view tag, std::initializer_list<int> lengths,
                  const HeadFrameTexts& texts, std::string& errText, int& length);

// Finds list record n at the start of `rest` (record 1 behind `tag`, later ones directly behind their
// length item). Returns 0 with `record` set to its `recordLength` characters, or -1 with the fault's
// message in `errText`. `rest` must not be empty: an empty rest is the end of the line.
int CutListRecord(std::string_view rest, int n, std::string_view tag, int recordLength,
                  const ListFrameTexts& texts, std::string& errText, std::string_view& record);

// Characters list record n takes on the line, tag and length item included.
constexpr int ListRecordSpan(int n, std::string_view tag, int recordLength) {
    return (n == 1 ? static_cast<int>(tag.size()) : 0) + 8 + recordLength;
}

// Calls fn(field, value) for each field of `table` in order, the value cut at its offset with its
// padding; stops at and returns the first non-zero result. `record` holds the whole record.
template <typename Fn>
int ForEachField(std::string_view record, FieldTable table, Fn&& fn) {
    std::size_t offset = 0;
    for (const FieldDef& f : table) {
        auto width = static_cast<std::size_t>(FieldWidth(f));
        if (int r = fn(f, record.substr(offset, width)); r != 0) return r;
        offset += width;
    }
    return 0;
}

}  // namespace upload
