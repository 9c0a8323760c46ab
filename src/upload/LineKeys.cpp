/*
 * Cuts up to two key values from a line by position: past the first tag and its length item, then
 * by the field's offset in the first record. Keys the type does not define stay empty.
 */
#include "upload/LineKeys.h"

#include <algorithm>

#include "upload/LineItems.h"

namespace upload {

trace::Keys LineKeys(const MessageType& type, std::string_view line) {
    std::string keys[2];
    std::size_t n = 0;
    for (const message::ReceiptKeyField& f : type.receiptKeyFields) {
        if (n == 2) break;
        int offset = FieldOffset(type.firstRecord, f.lineField);
        std::size_t at =
            type.firstTag.size() + kLengthItemWidth + static_cast<std::size_t>(std::max(offset, 0));
        std::string_view v = at < line.size() ? line.substr(at, f.length) : std::string_view();
        // For a blank value npos + 1 wraps to 0, leaving an empty key.
        v = v.substr(0, v.find_last_not_of(' ') + 1);
        keys[n++] = std::string(v);
    }
    return trace::Keys{keys[0], keys[1]};
}

}  // namespace upload
