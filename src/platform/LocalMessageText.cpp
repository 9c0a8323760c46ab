/*
 * Turns a message into three decimal numbers parted by spaces and back. ReadNumber takes one
 * number off the front of the view, so three calls walk the text and anything left over refuses
 * it.
 */
#include <charconv>

#include "platform/LocalMessage.h"

namespace platform {
namespace {

bool ReadNumber(std::string_view& text, std::uintptr_t& value) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    text.remove_prefix(start);
    // For an unsigned type from_chars accepts no sign and reports overflow, so "-1" and oversized
    // numbers fail.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

}  // namespace

std::string EncodeLocalMessage(const LocalMessage& m) {
    return std::to_string(m.message) + " " + std::to_string(m.wParam) + " " + std::to_string(m.lParam);
}

std::optional<LocalMessage> DecodeLocalMessage(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    // Read in the wider type so that, with 64-bit pointers, 4294967296 is refused instead of
    // wrapping to 0.
    std::uintptr_t message = 0;
    LocalMessage m;
    if (!ReadNumber(text, message) || !ReadNumber(text, m.wParam) || !ReadNumber(text, m.lParam)) return {};
    if (!text.empty() || message > 0xFFFFFFFFu) return {};
    m.message = static_cast<unsigned>(message);
    return m;
}

}  // namespace platform
