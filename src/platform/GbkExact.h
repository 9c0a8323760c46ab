#pragma once
// Exact conversions for texts that must not come out changed (file names): a text either converts
// whole or not at all, where Gbk.h replaces what it cannot convert.
#include <string>
#include <string_view>

namespace platform {

// True when `text` is well-formed UTF-8 / GBK.
bool IsUtf8(std::string_view text);
bool IsGbk(std::string_view text);

// Sets `gbk` to the GBK form of the UTF-8 `utf8` and returns true; false (and `gbk` empty) when
// `utf8` is not well-formed or holds a character GBK cannot hold.
bool Utf8ToGbkExact(std::string_view utf8, std::string& gbk);

}  // namespace platform
