#pragma once
// The day-log writer. Every entry of a module goes, as one line, to
//   home + "/log/" + module + "/" + module + YYYYMMDD + ".log"   (platform::HomeLayout::DayLog)
// The file of each module stays open in the process between entries, and each entry is one write of
// its whole line at the file's end, so a reader (the console) following the file sees every line at
// once and lines of two processes never mix. The file is opened again when the day (its path)
// changes, at once when someone removed it, and at the next entry a second or more after someone
// renamed it away or put another file in its place, so no entry goes into a file nobody can see.
// The logger is process-wide like the library it stands in for; HVLogConfigure tells it where the
// station's home is and which clock dates the files (and times the look at the path).
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace logs {

// Sets the home directory (with or without its trailing separator) and the clock used from now on,
// and closes the files kept open. Every program names its home here at start; before that, entries go
// to relative paths. The clock must outlive every later HVLog call.
void HVLogConfigure(std::string_view homeDir, const platform::Clock& clock);
// The home directory the logger writes under (ending with the separator).
std::string HVLogHome();

// Path of today's day log of a module under `homeDir`.
std::string DayLogFile(std::string_view homeDir, std::string_view module, const platform::Clock& clock);

// Formats one entry and appends it as "hh:mm:ss text" CR LF, creating the module's directory and the
// day's file on the first entry. Returns 0, or -1 when the file cannot be written (the entry is lost;
// the logger has nowhere else to say so but stderr).
int VHVLog(std::string_view module, const char* format, va_list args);

}  // namespace logs

// The logger's entry point under the name the station's code calls it by.
int HVLog(const char* module, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
