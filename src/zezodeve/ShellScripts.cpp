/*
 * Turns batch text into a POSIX shell script, one line at a time. ShellFromBatch cuts the text at
 * line feeds, drops echo-off lines, sends the others through ShellLine and hands the collected
 * lines to ShellScript, which adds the fixed opening. No state passes from one line to the next,
 * so a construct spanning several lines is not recognised as one.
 */
#include "zezodeve/ShellScripts.h"

#include <cctype>
#include <utility>

namespace zezodeve {
namespace {

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view TrimLeft(std::string_view s, std::string_view chars = " \t") {
    std::size_t start = s.find_first_not_of(chars);
    return start == std::string_view::npos ? std::string_view{} : s.substr(start);
}

// `text` as one shell word: in single quotes, a quote inside written '\''.
std::string Quoted(std::string_view text) {
    std::string out = "'";
    // The quote is closed, an escaped quote added and the quote reopened: it's becomes 'it'\''s'.
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The first word of `line` (lower case) and what follows it.
std::pair<std::string, std::string_view> FirstWord(std::string_view line) {
    // Without a blank the word is the whole line and the rest is empty. The rest is a view into
    // the caller's text, which must outlive it.
    std::size_t end = std::min(line.find_first_of(" \t"), line.size());
    return {Lower(line.substr(0, end)), line.substr(end)};
}

bool IsEchoOff(std::string_view line) {
    auto [word, rest] = FirstWord(TrimLeft(line, " \t@"));
    return word == "echo" && Lower(TrimLeft(rest)) == "off";
}

std::string ShellLine(std::string_view line) {
    std::string_view indent = line.substr(0, line.size() - TrimLeft(line).size());
    std::string_view body = TrimLeft(line);
    if (!body.empty() && body.front() == '@') body.remove_prefix(1);
    auto [word, rest] = FirstWord(body);
    if (word == "rem") return std::string(indent) + "#" + std::string(rest);
    if (body.substr(0, 2) == "::") return std::string(indent) + "#" + std::string(body.substr(2));
    if (word == "set") {
        std::string_view assignment = TrimLeft(rest);
        std::size_t eq = assignment.find('=');
        // Without a name before "=", the line falls through and is copied as it stands.
        if (eq != std::string_view::npos && eq > 0)
            return std::string(indent) + "export " + std::string(assignment.substr(0, eq)) + "=" +
                   Quoted(assignment.substr(eq + 1));
    }
    // The test sees the lower-case word, but the output keeps the spelling of the body, since file
    // names on POSIX are usually case-sensitive.
    bool program = word.size() > 4 && word.compare(word.size() - 4, 4, ".exe") == 0 &&
                   word.find_first_of("\\/:") == std::string::npos;
    return std::string(indent) + (program ? "./" : "") + std::string(body);
}

}  // namespace

std::string ShellScript(std::string_view commands) {
    return "#!/bin/sh\ncd \"$(dirname \"$0\")\" || exit 1\n" + std::string(commands);
}

std::string ShellFromBatch(std::string_view batch) {
    std::string out;
    std::size_t pos = 0;
    while (pos < batch.size()) {
        std::size_t end = std::min(batch.find('\n', pos), batch.size());
        std::string_view line = batch.substr(pos, end - pos);
        pos = end + 1;
        // A CR left here would end up inside the quoted value of an export.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (IsEchoOff(line)) continue;
        out += ShellLine(line) + "\n";
    }
    return ShellScript(out);
}

}  // namespace zezodeve
