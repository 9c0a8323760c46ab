/*
 * Tests line prefixes and trims padding, in place or copied.
 */
#include "upload/LineItems.h"

namespace upload {

bool StartsWithTag(std::string_view text, std::string_view tag) {
    // substr clamps, so a shorter text simply compares unequal.
    return text.substr(0, tag.size()) == tag;
}

int trimRight(std::string& text) {
    message::TrimRight(text);
    return 0;
}

std::string Trimmed(std::string_view value) {
    std::string text(value);
    trimRight(text);
    return text;
}

}  // namespace upload
