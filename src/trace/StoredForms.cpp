#include "trace/StoredForms.h"

#include <cstdio>

namespace trace {
namespace {

struct Civil {
    int year, month, day, hour, minute, second;
};

// Days from 1970-01-01 of a date of the proleptic Gregorian calendar (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

Civil CivilFromSeconds(std::int64_t s) {
    std::int64_t days = s / 86400, rest = s % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
    return Civil{static_cast<int>(y),
                 static_cast<int>(m),
                 static_cast<int>(d),
                 static_cast<int>(rest / 3600),
                 static_cast<int>(rest / 60 % 60),
                 static_cast<int>(rest % 60)};
}

constexpr std::int64_t kEpoch2000 = 946684800;  // 2000-01-01 00:00:00 in seconds since 1970

// Reads the fields of `text` at the places of `pattern`: 'Y' a digit of the year, 'M' of the month,
// 'D' of the day, 'h', 'm', 's' of the hour, minute and second; any other character stands for itself.
std::optional<Civil> Parse(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) return std::nullopt;
    static constexpr std::string_view kFields = "YMDhms";
    int fields[6] = {};
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::size_t field = kFields.find(pattern[i]);
        if (field == std::string_view::npos) {
            if (text[i] != pattern[i]) return std::nullopt;
            continue;
        }
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        fields[field] = fields[field] * 10 + (text[i] - '0');
    }
    return Civil{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

bool LeapYear(int y) {
    return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

// True when the fields name a real second, which is exactly when the text they were read from comes
// back the same from their seconds (every field was read from a fixed number of digits).
bool RealTime(const Civil& c) {
    static constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (c.month < 1 || c.month > 12 || c.day < 1) return false;
    const int days = kMonthDays[c.month - 1] + (c.month == 2 && LeapYear(c.year) ? 1 : 0);
    return c.day <= days && c.hour < 24 && c.minute < 60 && c.second < 60;
}

// What does not come back the same (February 30th, 24:00:00, a minute of 60 seconds) stays text.
std::optional<std::int64_t> Seconds(std::string_view text, std::string_view pattern) {
    std::optional<Civil> c = Parse(text, pattern);
    if (!c || !RealTime(*c)) return std::nullopt;
    return DaysFromCivil(c->year, static_cast<unsigned>(c->month), static_cast<unsigned>(c->day)) * 86400 +
           c->hour * 3600 + c->minute * 60 + c->second - kEpoch2000;
}

std::string Format(std::int64_t seconds, const char* format) {
    Civil c = CivilFromSeconds(seconds + kEpoch2000);
    char out[40];
    std::snprintf(out, sizeof out, format, c.year, c.month, c.day, c.hour, c.minute, c.second);
    return out;
}

}  // namespace

std::optional<std::int64_t> PutSeconds(std::string_view text) {
    return Seconds(text, "YYYY/MM/DD-hh:mm:ss");
}

std::string PutText(std::int64_t seconds) {
    return Format(seconds, "%04d/%02d/%02d-%02d:%02d:%02d");
}

std::optional<std::int64_t> ReceiptSeconds(std::string_view text) {
    return Seconds(text, "YYYYMMDDhhmmss");
}

std::string ReceiptText(std::int64_t seconds) {
    return Format(seconds, "%04d%02d%02d%02d%02d%02d");
}

KeyParts SplitKey(std::string_view key) {
    constexpr std::size_t kMostDigits = 18;  // any 18 digits fit an int64
    std::size_t from = key.size();
    while (from > 0 && key.size() - from < kMostDigits && key[from - 1] >= '0' && key[from - 1] <= '9')
        --from;
    while (from < key.size() && key[from] == '0') ++from;  // a leading 0 would not come back
    KeyParts parts{key.substr(0, from), 0};
    for (std::size_t i = from; i < key.size(); ++i) parts.tail = parts.tail * 10 + (key[i] - '0');
    return parts;
}

std::optional<std::string> MessageIdBytes(std::string_view hex) {
    std::string bytes;
    if (!MessageIdBytes(hex, bytes)) return std::nullopt;
    return bytes;
}

bool MessageIdBytes(std::string_view hex, std::string& bytes) {
    bytes.clear();
    if (hex.empty() || hex.size() % 2) return false;
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    bytes.resize(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            bytes.clear();
            return false;
        }
        bytes[i / 2] = static_cast<char>(hi * 16 + lo);
    }
    return true;
}

}  // namespace trace
