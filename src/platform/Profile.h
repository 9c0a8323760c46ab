#pragma once
// Profile (ini) files with the semantics Windows gives them: sections and keys compare without case,
// the first match wins, blanks around names and values are trimmed, a value in matching quotes loses
// them, lines starting with ';' are comments, and a missing file, section or key gives the default.
// A file larger than kMaxProfileBytes is not read (as if missing) and not written; the loaders of the
// settings name it with ProfileFileProblem.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// The most a settings file may hold: far more than any the station writes, little enough to read whole.
inline constexpr std::size_t kMaxProfileBytes = 1024 * 1024;

// The text of a profile file: 0, EFBIG for one larger than kMaxProfileBytes (`text` empty), or the
// error of opening or reading it (ENOENT when missing).
int ReadProfileText(std::string_view path, std::string& text);

// Why the file at `path` is not read, for a line that names it ("设置文件PATH有N字节，超过…"), or empty
// when it is not too large (missing included).
std::string ProfileFileProblem(std::string_view path);

// Returns the value of `key` in `section`, or `def` when the file, section or key is missing. The
// result is cut to `capacity - 1` bytes, as a caller's buffer of that size would hold it (0 = no cut).
std::string GetProfileString(std::string_view path, std::string_view section, std::string_view key,
                             std::string_view def, std::size_t capacity = 0);

// Returns the number at the start of the value (optional sign, then decimal digits; 0 when it starts
// with neither), or `def` when the file, section or key is missing or the value is empty.
int GetProfileInt(std::string_view path, std::string_view section, std::string_view key, int def);

// Returns every key=value pair of the first section named `section`, in file order (an empty list
// when the file or section is missing).
std::vector<std::pair<std::string, std::string>> GetProfileSection(std::string_view path,
                                                                   std::string_view section);

// As GetProfileSection, but values keep their quotes (blanks around them are still trimmed).
std::vector<std::pair<std::string, std::string>> GetProfileSectionRaw(std::string_view path,
                                                                      std::string_view section);

// Returns the names of the sections of the file in file order (empty when the file is missing).
std::vector<std::string> GetProfileSectionNames(std::string_view path);

// Sets `key` in `section` to `value`, adding the section or key when missing and keeping every other
// line as it was. The file is replaced atomically. Returns 0, or -1 when it cannot be written (nor
// when it exists but cannot be read or is too large: it is left as it was).
int WriteProfileString(std::string_view path, std::string_view section, std::string_view key,
                       std::string_view value);

// Case-insensitive comparison of ASCII letters; GBK bytes compare as they are.
bool EqualsNoCase(std::string_view a, std::string_view b);

// Removes blanks, tabs and line ends at both ends.
std::string_view TrimBlanks(std::string_view s);

}  // namespace platform
