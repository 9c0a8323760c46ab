#pragma once
// The items a data line is made of: tags (8-digit name length + block name), 8-character length
// items and the records they announce. Positions follow from the lengths alone.
#include <string>
#include <string_view>

#include "message/TextItems.h"

namespace upload {

inline constexpr std::string_view kDataHeadTag = "00000008DATAHEAD";
inline constexpr std::string_view kDataListTag = "00000008DATALIST";
inline constexpr std::string_view kProtocolDataTag = "00000012PROTOCOLDATA";
using message::kLengthItemWidth;

// True when `text` starts with `tag`, compared byte for byte.
bool StartsWithTag(std::string_view text, std::string_view tag);

// The 8-character length item at the start of `text` (message::ReadLengthItem).
using message::ReadLengthItem;

// Removes trailing spaces (code 32 only) from `text` in place; returns 0.
int trimRight(std::string& text);
// A copy of `value` with trimRight applied.
std::string Trimmed(std::string_view value);

}  // namespace upload
