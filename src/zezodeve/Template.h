#pragma once
// Templates supplied with the installation carry placeholders written <%NAME>; the tool replaces each
// by a value of the model.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace zezodeve {

// The value of a placeholder name, or nothing for a name the caller does not know.
using TemplateLookup = std::function<std::optional<std::string>(std::string_view name)>;

// Longest placeholder name; a longer one is not a placeholder.
inline constexpr std::size_t kMaxPlaceholderName = 48;

// Returns the template with every "<%NAME>" replaced by lookup(NAME), or removed when the lookup knows
// no such name. Names match exactly, case included. A "<" not directly followed by "%", a "<%" without
// a ">" within the longest name, and everything after the first NUL byte are left as text / dropped:
// the scan never reaches past the template.
std::string ExpandTemplate(std::string_view templateText, const TemplateLookup& lookup);

// Text-mode files: CR LF on disk, "\n" in memory. ToTextMode turns every "\n" into CR LF; FromTextMode
// turns every CR LF into "\n".
std::string ToTextMode(std::string_view text);
std::string FromTextMode(std::string_view text);

// An MQSC file (create.cfg, st.cfg, ...) as the platform's runmqsc reads it: CR LF on Windows; LF on
// Linux, where runmqsc takes a CR before the line end as part of the command.
std::string ToMqscFile(std::string_view text);

}  // namespace zezodeve
