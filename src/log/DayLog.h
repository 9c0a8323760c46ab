#pragma once
// Reading back the day log of the log module, line by line from a byte offset, as the console follows
// it while the passes write it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "log/LogContext.h"

namespace logs {

// ReadDayLogLine: a line was read / nothing was left / the file cannot be opened or positioned.
inline constexpr int kDayLogLineRead = 0;
inline constexpr int kDayLogNothingLeft = 1;
inline constexpr int kDayLogCannotRead = -1;

// Reads one line of today's day log from `position`: at most size - 1 characters, its line end
// included and given back as one '\n' (CR LF and LF alike). `position` moves behind the bytes taken.
// A longer line comes back in pieces. Returns kDayLogLineRead, kDayLogNothingLeft (line empty), or
// kDayLogCannotRead when the file cannot be opened or the position is before its start.
int ReadDayLogLine(const LogContext& ctx, std::int64_t& position, std::string& line, std::size_t size);

// Sets `position` to the length of the file at `path` and returns 0; -1 when it cannot be opened (the
// position is then 0) or its length cannot be taken (the position is left as it was).
int FileEndPosition(std::int64_t& position, std::string_view path);

}  // namespace logs
