#include "zezodeve/ObjectNames.h"

namespace zezodeve {
namespace {

std::string Join(std::string_view a, std::string_view b, std::string_view c = {}, std::string_view d = {}) {
    std::string s;
    s.reserve(a.size() + b.size() + c.size() + d.size());
    s.append(a).append(b).append(c).append(d);
    return s;
}

// Explicit ranges keep the answer independent of the locale, and every byte of a multi-byte UTF-8
// character is refused.
bool IsAsciiAlnum(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string QueueManagerName(std::string_view base) {
    return Join("QM", base);
}
std::string LocalQueueName(std::string_view base, std::string_view suffix) {
    return Join("QL", base, suffix);
}
std::string ProgressQueueName(std::string_view base) {
    return Join("QL", base, kProgressQueueSuffix);
}
std::string TransmitQueueName(std::string_view base, std::string_view towards) {
    return Join("QX", base, towards);
}
std::string RemoteQueueName(std::string_view base, std::string_view qmgr, std::string_view suffix) {
    return Join("QR", base, qmgr, suffix);
}
std::string ChannelName(std::string_view name) {
    return Join("CH", name);
}
std::string ChannelTransmitQueue(std::string_view name) {
    return Join("QX", name);
}

bool IsMqName(std::string_view name, std::size_t maxLength) {
    if (name.empty() || name.size() > maxLength) return false;
    for (char c : name)
        if (!IsAsciiAlnum(c) && c != '.' && c != '/' && c != '_' && c != '%') return false;
    return true;
}

bool IsChannelName(std::string_view name) {
    // The limit counts the "CH": 18 characters give 20 and pass, 19 give 21 and fail.
    return IsMqName(ChannelName(name), kMaxChannelName) && name.find('%') == std::string_view::npos;
}

bool IsConnName(std::string_view conn) {
    for (char c : conn)
        if (!IsAsciiAlnum(c) && c != '.' && c != '-' && c != '_' && c != ':' && c != '(' && c != ')' &&
            c != ',')
            return false;
    return !conn.empty();
}

bool IsPortNumber(std::string_view port) {
    // Five digits keep the value at 99999 or less, so the sum below cannot overflow.
    if (port.empty() || port.size() > 5) return false;
    long value = 0;
    for (char c : port) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 65535;
}

}  // namespace zezodeve
