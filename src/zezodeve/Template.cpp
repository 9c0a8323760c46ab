/*
 * Fills placeholders in one pass from left to right and converts line ends. Inserted values go
 * straight to the output and are not scanned again, so a "<%" inside a value stays text.
 */
#include "zezodeve/Template.h"

namespace zezodeve {

std::string ExpandTemplate(std::string_view templateText, const TemplateLookup& lookup) {
    std::string_view text = templateText.substr(0, templateText.find('\0'));
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<' && i + 1 < text.size() && text[i + 1] == '%') {
            std::size_t start = i + 2;
            std::size_t close = text.find('>', start);
            // For "<%QMGR>" at 0, start is 2 and close 6: a name of 4 characters, with the scan
            // resuming at 7.
            if (close != std::string_view::npos && close - start <= kMaxPlaceholderName) {
                if (auto value = lookup(text.substr(start, close - start))) out += *value;
                i = close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string ToTextMode(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // A CR already before the "\n" would be doubled, so text with CR LF goes through
        // FromTextMode first.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string FromTextMode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += text[i];
    }
    return out;
}

std::string ToMqscFile(std::string_view text) {
#ifdef _WIN32
    return ToTextMode(text);
#else
    return std::string(text);
#endif
}

}  // namespace zezodeve
