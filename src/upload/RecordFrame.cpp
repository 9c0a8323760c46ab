/*
 * Cuts records out of a data line by tag and length item, testing the remaining size before each
 * part is read. The first fault found ends the check with its message, and the output length or
 * record is set only on success.
 */
#include "upload/RecordFrame.h"

#include <algorithm>

#include "platform/StringFormat.h"
#include "upload/LineItems.h"

namespace upload {

int CutHeadRecord(std::string_view line, std::string_view tag, std::initializer_list<int> lengths,
                  const HeadFrameTexts& texts, std::string& errText, int& length) {
    auto fail = [&](const char* text) {
        errText = text;
        return -1;
    };
    const std::size_t tagEnd = tag.size(), lengthEnd = tag.size() + kLengthItemWidth;
    if (line.size() < tagEnd) return fail(texts.tooShortForTag);
    if (!StartsWithTag(line, tag)) return fail(texts.badTag);
    if (line.size() < lengthEnd) return fail(texts.tooShortForLength);
    int read = ReadLengthItem(line.substr(tagEnd));
    // Comparing with the allowed lengths comes before the cast to an unsigned size below, so a
    // number outside the list never enters the size arithmetic.
    if (std::find(lengths.begin(), lengths.end(), read) == lengths.end()) return fail(texts.badLength);
    if (line.size() < lengthEnd + static_cast<std::size_t>(read)) return fail(texts.tooShortForRecord);
    length = read;
    return 0;
}

int CutListRecord(std::string_view rest, int n, std::string_view tag, int recordLength,
                  const ListFrameTexts& texts, std::string& errText, std::string_view& record) {
    auto fail = [&](const char* text) {
        errText = Format(text, n);
        return -1;
    };
    std::size_t p = 0;
    // Only record 1 carries the tag, so p stays 0 for later ones. ListRecordSpan counts the same
    // way: with a 4-character tag and records of 50, record 1 takes 4 + 8 + 50 = 62 characters and
    // record 2 takes 58.
    if (n == 1) {
        if (rest.size() < tag.size()) return fail(texts.tooShort);
        if (!StartsWithTag(rest, tag)) return fail(texts.badTag);
        p = tag.size();
    }
    if (rest.size() < p + kLengthItemWidth) return fail(texts.tooShort);
    if (ReadLengthItem(rest.substr(p)) != recordLength) return fail(texts.badLength);
    if (rest.size() < p + kLengthItemWidth + recordLength) return fail(texts.tooShort);
    // A view into the caller's line, not a copy: it is valid only as long as that text is.
    record = rest.substr(p + kLengthItemWidth, recordLength);
    return 0;
}

}  // namespace upload
