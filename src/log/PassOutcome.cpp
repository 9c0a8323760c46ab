#include "log/PassOutcome.h"

#include <errno.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "log/TimeText.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/ProgramPath.h"

namespace logs {
namespace {

// Indexed by PassResult's value, and searched to turn a name back into one, so the order must be
// that of the enum.
constexpr std::array<const char*, 3> kResultNames = {"ok", "faults", "failed"};

// The value of `key=` in `line`, up to the next blank (or, for the last key, the line end).
bool Field(std::string_view line, std::string_view key, bool toEnd, std::string& value) {
    std::string prefix = std::string(key) + "=";
    // A key counts only at the line's start or after a blank. The first match wins, and since the
    // summary is written last, a summary holding " pid=5" does not hide the real pid.
    std::size_t at = line.rfind(prefix, 0) == 0 ? 0 : line.find(" " + prefix);
    if (at == std::string_view::npos) return false;
    at += at == 0 ? prefix.size() : prefix.size() + 1;
    std::size_t end = toEnd ? line.size() : line.find(' ', at);
    value = std::string(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
    return true;
}

int ReadOutcomeFile(const std::string& path, PassOutcome& out) {
    out = {};
    std::string text;
    if (int e = platform::ReadWholeFile(path, text))
        return e == ENOENT ? kNoPassOutcome : e == EACCES ? kPassOutcomeDenied : kPassOutcomeUnreadable;
    std::string_view line(text);
    std::size_t lineEnd = line.find_first_of("\r\n");
    std::string_view rest = lineEnd == std::string_view::npos ? std::string_view() : line.substr(lineEnd);
    line = line.substr(0, lineEnd);
    rest.remove_prefix(std::min(rest.find_first_not_of("\r\n"), rest.size()));
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    if (!rest.empty() && !Field(rest, "mq", true, out.mqLibrary)) return kPassOutcomeUnreadable;
    std::string result, pid;
    if (!Field(line, "result", false, result) || !Field(line, "started", false, out.started) ||
        !Field(line, "ended", false, out.ended) || !Field(line, "pid", false, pid) ||
        !Field(line, "program", false, out.program) || !Field(line, "summary", true, out.summary))
        return kPassOutcomeUnreadable;
    std::size_t i = 0;
    while (i < kResultNames.size() && result != kResultNames[i]) ++i;
    if (i == kResultNames.size()) return kPassOutcomeUnreadable;
    out.result = static_cast<PassResult>(i);
    auto [end, ec] = std::from_chars(pid.data(), pid.data() + pid.size(), out.pid);
    if (ec != std::errc() || end != pid.data() + pid.size()) return kPassOutcomeUnreadable;
    return 0;
}

}  // namespace

const char* PassResultName(PassResult result) {
    return kResultNames[static_cast<std::size_t>(result)];
}

std::string PassOutcomePath(std::string_view homeDir, platform::PassKind kind) {
    return platform::HomeLayout(homeDir).LastOutcome(kind);
}

int RecordPassOutcome(std::string_view homeDir, platform::PassKind kind, const platform::Clock& clock,
                      std::string_view started, PassResult result, std::string_view summary,
                      std::string_view mqLibrary) {
    auto oneLineOf = [](std::string_view text) {
        std::string one(text);
        for (char& c : one)
            if (c == '\r' || c == '\n') c = ' ';
        return one;
    };
    std::string oneLine = oneLineOf(summary);
    std::string line = std::string("result=") + PassResultName(result) + " started=" + std::string(started) +
                       " ended=" + FormatNow(clock) + " pid=" + std::to_string(platform::ProcessId()) +
                       " program=" + platform::ProgramBaseName() + " summary=" + oneLine + "\r\n";
    if (!mqLibrary.empty()) line += "mq=" + oneLineOf(mqLibrary) + "\r\n";
    std::string path = PassOutcomePath(homeDir, kind);
    if (int e = platform::CreateDirectories(platform::HomeLayout(homeDir).RunDir())) return e;
    if (result != PassResult::Ok)
        if (int e = platform::WriteFileAtomically(platform::HomeLayout(homeDir).LastFault(kind), line))
            return e;
    return platform::WriteFileAtomically(path, line);
}

int ReadPassOutcome(std::string_view homeDir, platform::PassKind kind, PassOutcome& out) {
    return ReadOutcomeFile(PassOutcomePath(homeDir, kind), out);
}

int ReadPassFault(std::string_view homeDir, platform::PassKind kind, PassOutcome& out) {
    return ReadOutcomeFile(platform::HomeLayout(homeDir).LastFault(kind), out);
}

}  // namespace logs
