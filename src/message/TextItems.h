#pragma once
// The smallest items of a message's text, alike in flat-file lines, the station's messages and the
// data centre's receipts: 8-character length items and fields padded with trailing spaces.
#include <string>
#include <string_view>

namespace message {

inline constexpr int kLengthItemWidth = 8;

// Reads the 8-character length item at the start of `text` as atoi would read those 8 characters:
// leading white space and one sign skipped, digits up to the first other character. Characters past
// the eighth are never looked at; a shorter text is read as far as it goes.
int ReadLengthItem(std::string_view text);

// Removes trailing spaces (code 32 only) from `text` in place.
void TrimRight(std::string& text);

}  // namespace message
