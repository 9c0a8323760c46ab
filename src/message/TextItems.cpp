#include "message/TextItems.h"

namespace message {

int ReadLengthItem(std::string_view text) {
    std::string_view item = text.substr(0, kLengthItemWidth);
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < item.size() && isSpace(item[i])) ++i;
    bool negative = false;
    if (i < item.size() && (item[i] == '+' || item[i] == '-')) negative = item[i++] == '-';
    int value = 0;
    for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) value = value * 10 + (item[i] - '0');
    return negative ? -value : value;
}

void TrimRight(std::string& text) {
    std::size_t end = text.find_last_not_of(' ');
    text.erase(end == std::string::npos ? 0 : end + 1);
}

}  // namespace message
