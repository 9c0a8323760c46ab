#pragma once
// The check log: one line per receipt stored, with its key numbers, in
//   home + "/log/chklog" + YYYYMMDD + ".log"   (platform::HomeLayout::CheckLog)
// as "系统时间hhmmss - text" CR LF. The file stays open in the process between lines, each line one
// write at its end, opened again for a new day or after the file was removed or renamed away
// (logs::OpenLogFile).
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace logs {

// Today's check log of the home `homeDir` (with or without its trailing separator).
std::string CheckLogPath(std::string_view homeDir, const platform::Clock& clock);

// Appends one line. The log directory is created when missing, so no line is lost to a fresh home;
// when the file still cannot be opened the failure is logged under "exp" and the line is dropped.
void WriteCheckLog(std::string_view homeDir, const platform::Clock& clock, std::string_view text);

}  // namespace logs
