/*
 * Walks a text in memory without copying: the returned texts point into the content, which must
 * outlive them.
 */
#include "upload/FlatLines.h"

#include <cstring>

namespace upload {

bool FlatLines::Next(std::string_view& text) {
    if (pos_ >= content_.size()) return false;
    std::string_view rest = content_.substr(pos_);
    const char* lf = static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()));
    std::size_t lineLength = lf ? static_cast<std::size_t>(lf - rest.data()) : rest.size();
    std::string_view line = rest.substr(0, lineLength);
    const char* cr = static_cast<const char*>(std::memchr(line.data(), '\r', line.size()));
    text = cr ? line.substr(0, static_cast<std::size_t>(cr - line.data())) : line;
    // Advances by the whole line, not the cut text: "ab\rx\ncd" gives "ab" and moves pos_ to 5.
    pos_ += lineLength + (lf ? 1 : 0);
    ++line_;
    return true;
}

}  // namespace upload
