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
//
// A pass holds its entries for the batch it works on (HeldEntries): they wait in memory, each module's
// apart, and go to the file together, in one write of whole lines, when the batch is committed or
// backed out, when the pass ends, when a module's held entries pass kHeldEntriesBound, and when the
// process ends normally. So a pass pays one write per batch and file instead of one per entry, and a
// reader still never sees part of a line. A pass that is killed loses the entries written since its
// last batch ended: those of the batch being built, whose messages the queue backs out as well, and
// whatever followed the last commit. Entries of a thread that holds nothing (the console, stationctl's
// commands, the tools) are written at once, together with anything held before them, so the file
// keeps the order the entries were made in.
#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace logs {

// Sets the home directory (with or without its trailing separator) and the clock used from now on,
// and closes the files kept open. Every program names its home here at start; before that, entries go
// to relative paths. The clock must outlive every later HVLog call.
void HVLogConfigure(std::string_view homeDir, const platform::Clock& clock);
// From now on every entry of the process is dropped (`drop` true) or written again (false): a command
// that only looks at a home (stationctl status, run by anyone of the station's group) leaves no trace
// in it, nor in the directory it was started in.
void HVLogDrop(bool drop);
// The home directory the logger writes under (ending with the separator).
std::string HVLogHome();

// Path of today's day log of a module under `homeDir`.
std::string DayLogFile(std::string_view homeDir, std::string_view module, const platform::Clock& clock);

// Formats one entry and appends it as "hh:mm:ss text" CR LF, creating the module's directory and the
// day's file on the first entry. Returns 0, or -1 when the file cannot be written (the entry is lost;
// the logger has nowhere else to say so but stderr).
// While the calling thread holds its entries, the entry is only kept, and 0 is returned; a failure to
// write it later goes to stderr.
int VHVLog(std::string_view module, const char* format, va_list args);

// A module's held entries are written out once they pass this many bytes, whatever the batch.
inline constexpr std::size_t kHeldEntriesBound = 64 * 1024;

// Holds the calling thread's entries from its making until it ends (scopes may nest: the outermost
// one counts), and writes out everything held at BatchEnded() and when it ends.
class HeldEntries {
  public:
    HeldEntries();
    HeldEntries(const HeldEntries&) = delete;
    HeldEntries& operator=(const HeldEntries&) = delete;
    ~HeldEntries();
    // The batch was committed or backed out: what is held goes to the files now, and holding goes on.
    void BatchEnded();
};

}  // namespace logs

// The logger's entry point under the name the station's code calls it by.
int HVLog(const char* module, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
