#pragma once
// GBK <-> UTF-8 for the few places where a text leaves the station's GBK world (terminal, GUI).
#include <string>
#include <string_view>

namespace platform {

// Returns the UTF-8 form of a GBK text. Bytes that are not valid GBK come out as U+FFFD so that a
// damaged line is still shown rather than dropped.
std::string GbkToUtf8(std::string_view gbk);

// Returns the GBK form of a UTF-8 text. Characters GBK cannot hold become '?'.
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace platform
