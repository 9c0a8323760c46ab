#include "platform/Profile.h"

#include <cctype>
#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/InputFile.h"
#include "platform/StringFormat.h"

namespace platform {

int ReadProfileText(std::string_view path, std::string& text) {
    text.clear();
    InputFile file;
    if (int e = file.Open(path)) return e;
    std::uint64_t length = 0;
    if (int e = file.Length(length)) return e;
    if (length > kMaxProfileBytes) return EFBIG;
    // one byte more than it holds: a file that grew meanwhile past the limit is still refused
    if (int e = file.Read(static_cast<std::size_t>(length) + 1, text)) return e;
    if (text.size() > kMaxProfileBytes) {
        text.clear();
        return EFBIG;
    }
    return 0;
}

std::string ProfileFileProblem(std::string_view path) {
    InputFile file;
    std::uint64_t length = 0;
    if (file.Open(path) != 0 || file.Length(length) != 0 || length <= kMaxProfileBytes) return {};
    return Format("设置文件%.*s有%llu字节，超过%zu字节的上限，不予读取", static_cast<int>(path.size()),
                  path.data(), static_cast<unsigned long long>(length), kMaxProfileBytes);
}

namespace {

// The views point into the text that was parsed, which must outlive the Line.
struct Line {
    enum Kind { Other, Section, Entry } kind = Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // entry value, trimmed and unquoted
};

// Blank lines, lines starting with ';' and lines without '=' come back as Other, which readers
// skip and the writer copies through.
Line ParseLine(std::string_view raw, bool unquote = true) {
    Line line;
    std::string_view s = TrimBlanks(raw);
    if (s.empty() || s.front() == ';') return line;
    if (s.front() == '[') {
        auto close = s.find(']');
        line.kind = Line::Section;
        // A header missing its ']' takes the rest of the line as its name: "[Main" is read as
        // "Main".
        line.name = TrimBlanks(s.substr(1, close == std::string_view::npos ? s.size() - 1 : close - 1));
        return line;
    }
    // Only the first '=' splits, so "url=a=b" has the value "a=b".
    auto eq = s.find('=');
    if (eq == std::string_view::npos) return line;
    line.kind = Line::Entry;
    line.name = TrimBlanks(s.substr(0, eq));
    std::string_view v = TrimBlanks(s.substr(eq + 1));
    // One matching pair of quotes is removed after trimming, which lets a value keep outer blanks:
    // "' a '" becomes " a ". The size test keeps a lone quote from counting as both ends.
    if (unquote && v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    line.value = v;
    return line;
}

// Accepts both LF and CRLF endings. A final line end adds no empty line, so rewriting a file does
// not lengthen it: "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        if (nl == std::string_view::npos) nl = text.size();
        std::string_view l = text.substr(start, nl - start);
        if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
        lines.push_back(l);
        start = nl + 1;
    }
    return lines;
}

// Finds the first entry `key` in the first section `section`; false when missing.
bool Find(std::string_view text, std::string_view section, std::string_view key, std::string& out) {
    bool inSection = false, seenSection = false;
    for (auto raw : SplitLines(text)) {
        Line l = ParseLine(raw);
        if (l.kind == Line::Section) {
            if (inSection) return false;  // only the first section of that name counts
            inSection = !seenSection && EqualsNoCase(l.name, section);
            seenSection = seenSection || inSection;
        } else if (l.kind == Line::Entry && inSection && EqualsNoCase(l.name, key)) {
            out.assign(l.value);
            return true;
        }
    }
    return false;
}

}  // namespace

// Letters fold only below 0x80; other bytes, such as those of UTF-8 sequences, must match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = a[i], y = b[i];
        if (x < 0x80 && y < 0x80) {
            if (std::tolower(x) != std::tolower(y)) return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

std::string_view TrimBlanks(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string GetProfileString(std::string_view path, std::string_view section, std::string_view key,
                             std::string_view def, std::size_t capacity) {
    std::string text, value;
    if (ReadProfileText(path, text) != 0 || !Find(text, section, key, value)) value.assign(def);
    if (capacity > 0 && value.size() > capacity - 1) value.resize(capacity - 1);
    return value;
}

int GetProfileInt(std::string_view path, std::string_view section, std::string_view key, int def) {
    std::string text, value;
    // a key present with an empty value gives the default too, as GetPrivateProfileInt does
    if (ReadProfileText(path, text) != 0 || !Find(text, section, key, value) || value.empty()) return def;
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
        negative = value[i] == '-';
        ++i;
    }
    long long n = 0;
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
        n = n * 10 + (value[i] - '0');
        if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;
    }
    return static_cast<int>(negative ? -n : n);
}

namespace {

std::vector<std::pair<std::string, std::string>> SectionEntries(std::string_view path,
                                                                std::string_view section, bool unquote) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::string text;
    if (ReadProfileText(path, text) != 0) return entries;
    bool inSection = false, seen = false;
    for (auto raw : SplitLines(text)) {
        Line l = ParseLine(raw, unquote);
        if (l.kind == Line::Section) {
            if (inSection) break;
            inSection = !seen && EqualsNoCase(l.name, section);
            seen = seen || inSection;
        } else if (l.kind == Line::Entry && inSection) {
            entries.emplace_back(std::string(l.name), std::string(l.value));
        }
    }
    return entries;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> GetProfileSection(std::string_view path,
                                                                   std::string_view section) {
    return SectionEntries(path, section, true);
}

// Values are still trimmed, but surrounding quotes stay.
std::vector<std::pair<std::string, std::string>> GetProfileSectionRaw(std::string_view path,
                                                                      std::string_view section) {
    return SectionEntries(path, section, false);
}

std::vector<std::string> GetProfileSectionNames(std::string_view path) {
    std::vector<std::string> names;
    std::string text;
    if (ReadProfileText(path, text) != 0) return names;
    for (auto raw : SplitLines(text)) {
        Line l = ParseLine(raw);
        if (l.kind == Line::Section) names.emplace_back(l.name);
    }
    return names;
}

int WriteProfileString(std::string_view path, std::string_view section, std::string_view key,
                       std::string_view value) {
    std::string text;
    // a missing file starts empty; one that cannot be read (or is too large to be) is left as it is,
    // as writing it anew from nothing would lose every other value
    if (int e = ReadProfileText(path, text); e != 0 && e != ENOENT) return -1;
    std::vector<std::string_view> lines = SplitLines(text);
    std::string entry = std::string(key) + "=" + std::string(value);
    std::string out;
    bool inSection = false, done = false, sectionSeen = false;
    for (auto raw : lines) {
        Line l = ParseLine(raw);
        if (l.kind == Line::Section) {
            if (inSection && !done) {
                out += entry + "\r\n";
                done = true;
            }
            inSection = !done && !sectionSeen && EqualsNoCase(l.name, section);
            sectionSeen = sectionSeen || inSection;
        } else if (l.kind == Line::Entry && inSection && !done && EqualsNoCase(l.name, key)) {
            out += entry + "\r\n";
            done = true;
            continue;
        }
        out.append(raw);
        out += "\r\n";
    }
    if (!done) {
        if (!sectionSeen) out += "[" + std::string(section) + "]\r\n";
        out += entry + "\r\n";
    }
    return WriteFileAtomically(path, out);
}

}  // namespace platform
