/*
 * Follows a log by byte offset: FileEndPosition gives the current end as a starting point, and
 * ReadDayLogLine reads on from an offset and moves it. The file is opened anew in each call, so
 * the caller's offset is the only state carried between them.
 */
#include "log/DayLog.h"

#include "platform/InputFile.h"

namespace logs {

int ReadDayLogLine(const LogContext& ctx, std::int64_t& position, std::string& line, std::size_t size) {
    line.clear();
    platform::InputFile file;
    if (file.Open(DayLogPath(ctx)) != 0 || file.Seek(position) != 0) return kDayLogCannotRead;
    if (size <= 1) return kDayLogNothingLeft;
    std::size_t room = size - 1;
    // each character given back takes at most two bytes (CR LF), plus one to see past a last CR
    std::string bytes;
    if (file.Read(2 * room + 1, bytes) != 0) return kDayLogCannotRead;
    std::size_t used = 0;
    while (line.size() < room && used < bytes.size()) {
        char c = bytes[used];
        if (c == '\r' && used + 1 < bytes.size() && bytes[used + 1] == '\n') {
            line.push_back('\n');
            used += 2;
            break;
        }
        line.push_back(c);
        ++used;
        if (c == '\n') break;
    }
    // Counts bytes taken, not characters given back: "ab" with CR LF returns three characters but
    // moves the position by four.
    position += static_cast<std::int64_t>(used);
    return line.empty() ? kDayLogNothingLeft : kDayLogLineRead;
}

int FileEndPosition(std::int64_t& position, std::string_view path) {
    platform::InputFile file;
    if (file.Open(path) != 0) {
        position = 0;
        return -1;
    }
    std::uint64_t length = 0;
    if (file.Length(length) != 0) return -1;
    position = static_cast<std::int64_t>(length);
    return 0;
}

}  // namespace logs
