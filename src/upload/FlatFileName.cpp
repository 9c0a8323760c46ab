/*
 * Decides whether a name on disk can be carried as GBK, and renders names for display. GbkNameOf
 * gives the verdict and falls back on ShownName for a refused name; ShownPath applies ShownName to
 * the last path component. In both, bytes count as GBK only when they are not valid UTF-8, since
 * some byte strings satisfy both encodings.
 */
#include "upload/FlatFileName.h"

#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/GbkExact.h"

namespace upload {
namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

// Five chars hold the backslash, the x, two digits and the terminator: a line feed becomes \x0A.
void Escape(unsigned char c, std::string& out) {
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

// Bytes of the UTF-8 sequence a lead byte starts (0: not a lead byte).
std::size_t SequenceLength(unsigned char lead) {
    // C0 and C1 could only start overlong forms and F5 upward lies past U+10FFFF, so they give 0,
    // as continuation bytes do.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

NameVerdict GbkNameOf(std::string_view onDisk, std::string& gbk) {
    for (unsigned char c : onDisk)
        if (IsControl(c)) {
            gbk = ShownName(onDisk);
            return NameVerdict::ControlCharacter;
        }
    if (platform::Utf8ToGbkExact(onDisk, gbk)) return NameVerdict::Taken;  // ASCII converts to itself
    if (!platform::IsUtf8(onDisk) && platform::IsGbk(onDisk)) {
        gbk = std::string(onDisk);
        return NameVerdict::Taken;
    }
    gbk = ShownName(onDisk);
    return NameVerdict::NotGbk;
}

std::string ShownName(std::string_view onDisk) {
    std::string out;
    if (!platform::IsUtf8(onDisk) && platform::IsGbk(onDisk)) {
        // Going byte by byte cannot split a character here: a GBK trail byte is never below 0x40
        // nor 0x7F.
        for (unsigned char c : onDisk)
            if (IsControl(c))
                Escape(c, out);
            else
                out += static_cast<char>(c);
        return out;
    }
    for (std::size_t i = 0; i < onDisk.size();) {
        unsigned char c = static_cast<unsigned char>(onDisk[i]);
        if (IsControl(c)) {
            Escape(c, out);
            ++i;
            continue;
        }
        std::size_t n = SequenceLength(c);
        std::string gbk;
        if (n == 1) {
            out += static_cast<char>(c);
        } else if (n > 1 && i + n <= onDisk.size() && platform::Utf8ToGbkExact(onDisk.substr(i, n), gbk)) {
            out += gbk;
        } else {
            // A broken sequence costs one byte, so reading resumes right after it. A valid
            // character without a GBK form is escaped whole: F0 9F 98 80 gives four \xHH groups.
            if (n == 0 || i + n > onDisk.size() || !platform::IsUtf8(onDisk.substr(i, n))) n = 1;
            for (std::size_t k = 0; k < n; ++k) Escape(static_cast<unsigned char>(onDisk[i + k]), out);
        }
        i += n;
    }
    return out;
}

std::string ShownPath(std::string_view fullPath) {
    std::size_t slash = fullPath.find_last_of(platform::kPathSep);
    if (slash == std::string_view::npos) return ShownName(fullPath);
    return std::string(fullPath.substr(0, slash + 1)) + ShownName(fullPath.substr(slash + 1));
}

}  // namespace upload
