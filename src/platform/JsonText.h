#pragma once
// JSON for the --json outputs that monitoring and scripts read.
#include <string>
#include <string_view>

namespace platform {

// `utf8` as a JSON string, quotes included: '"' and '\' escaped, control characters as \u00XX.
std::string JsonString(std::string_view utf8);

}  // namespace platform
