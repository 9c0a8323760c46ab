#pragma once
// The setting of the evidence index, in the home's config/trace.ini (a profile file; a missing file or
// key gives the default):
//
//   [Trace]
//   MissingAfterHours=24   ; a line sent this long ago without any receipt counts as missing
#include <string>
#include <string_view>

namespace trace {

inline constexpr int kDefaultMissingAfterHours = 24;

// The path of the file: home + "config/trace.ini".
std::string TraceOptionsPath(std::string_view homeDir);

// Hours after which a line without a receipt is missing: the setting when it is a positive number,
// else kDefaultMissingAfterHours.
int MissingAfterHours(std::string_view homeDir);

}  // namespace trace
