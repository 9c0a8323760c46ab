#include "platform/StringFormat.h"

#include <cstdio>

std::string FormatV(const char* format, va_list args) {
    // Most texts (a log entry, a record) are short: formatted once into room for them, and a second
    // time only when the first found the room too small.
    constexpr std::size_t kFirstRoom = 256;
    std::string out(kFirstRoom, '\0');
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(out.data(), out.size(), format, copy);
    va_end(copy);
    if (n <= 0) return {};
    if (static_cast<std::size_t>(n) >= out.size()) {
        out.assign(static_cast<std::size_t>(n) + 1, '\0');
        std::vsnprintf(out.data(), out.size(), format, args);
    }
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatV(format, args);
    va_end(args);
    return s;
}
