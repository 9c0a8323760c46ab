/*
 * Makes text from outside fit to log or print by rewriting its control bytes. Both escaping
 * functions run one shared loop and differ only in the control bytes they let through. The log
 * variant picks its cut first and escapes afterwards, so its cap counts source bytes, not the
 * longer escaped output.
 */
#include "platform/OutsideText.h"

#include <cstdio>

namespace platform {
namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

std::string Escape(std::string_view text, std::string_view kept) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (!IsControl(c) || kept.find(static_cast<char>(c)) != std::string_view::npos) {
            out += static_cast<char>(c);
            continue;
        }
        // Four characters and the closing zero: byte 0x1B becomes \x1B.
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
    }
    return out;
}

}  // namespace

bool HoldsControl(std::string_view text) {
    for (unsigned char c : text)
        if (IsControl(c)) return true;
    return false;
}

std::string EscapeControls(std::string_view text) {
    return Escape(text, {});
}

std::string EscapeControlsForTerminal(std::string_view text) {
    return Escape(text, "\n\t");
}

std::string OutsideTextForLog(std::string_view text, std::size_t cap) {
    if (text.size() <= cap) return EscapeControls(text);
    std::size_t end = 0;
    while (end < cap) {
        unsigned char c = static_cast<unsigned char>(text[end]);
        // a GBK lead byte takes its trail byte with it, or neither goes
        std::size_t n = (c >= 0x81 && c <= 0xFE) ? 2 : 1;
        // With cap 3 and two double-byte characters, end stays at 2, since 2 + 2 exceeds 3.
        if (end + n > cap) break;
        end += n;
    }
    char tail[48];
    std::snprintf(tail, sizeof tail, "...(共%zu字节)", text.size());
    return EscapeControls(text.substr(0, end)) + tail;
}

}  // namespace platform
