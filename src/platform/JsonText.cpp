/*
 * Builds a quoted JSON string byte by byte, passing bytes from 0x80 up unchanged so that
 * multi-byte UTF-8 sequences stay whole.
 */
#include "platform/JsonText.h"

#include <cstdio>

namespace platform {

std::string JsonString(std::string_view utf8) {
    std::string out = "\"";
    // Unsigned, because a signed char of 0x80 or more would be negative and pass for a control
    // character.
    for (unsigned char c : utf8) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

}  // namespace platform
