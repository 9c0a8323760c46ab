/*
 * Checks single values character by character, without copying them or converting whole numbers.
 * fieldCheck is the entry for table-driven records: it makes sure the value is wide enough, then
 * picks the check by the field's kind and reduces its code to 0 or -1. The checks below it take
 * bare pointers and trust the given length, so a direct caller must supply that many characters,
 * and one more for a number with decimals.
 */
#include "upload/FieldChecks.h"

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// strncmp over `width` characters of `value` against a bound text, by unsigned byte value.
int CompareText(const char* value, std::string_view bound, int width) {
    for (int i = 0; i < width; ++i) {
        // Where char is signed, bytes of Chinese text are negative and would sort below the
        // digits; as unsigned values they sort above them.
        auto a = static_cast<unsigned char>(value[i]);
        auto b = static_cast<unsigned char>(static_cast<std::size_t>(i) < bound.size() ? bound[i] : '\0');
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
    return 0;
}

// Leading decimal digits of at most `width` characters.
int ReadDigits(const char* value, int width) {
    int n = 0;
    for (int i = 0; i < width && IsDigit(value[i]); ++i) n = n * 10 + (value[i] - '0');
    return n;
}

}  // namespace

extern "C" int numCheck(const char* value, int length, int decimals) {
    if (value == nullptr) return -10;
    // the point would sit before the value's first character: nothing of this shape can be read
    if (length < 0 || decimals < 0 || decimals > length) return -10;
    // With length 18 and decimals 5, characters 0 to 12 are digits, 13 is the point and 14 to 18
    // are digits, 19 in all. Padding with spaces fails; leading zeros pass.
    int integerDigits = length - decimals;
    for (int i = 0; i < integerDigits; ++i)
        if (!IsDigit(value[i])) return -20;
    if (decimals == 0) return 0;
    if (value[integerDigits] != '.') return -30;
    for (int i = integerDigits + 1; i <= length; ++i)
        if (!IsDigit(value[i])) return -40;
    return 0;
}

extern "C" int dateCheck(const char* value, int length) {
    if (value == nullptr) return -10;
    for (int i = 0; i < length - 4; ++i)
        if (!IsDigit(value[i])) return -20;
    // Must stand before the comparisons below, which read at fixed offsets up to character 13.
    if (length != 8 && length != 10 && length != 12 && length != 14) return -30;
    if (length == 14 && CompareText(value + 12, "59", 2) > 0) return -45;
    if (length >= 12 && CompareText(value + 10, "59", 2) > 0) return -44;
    if (length >= 10 && CompareText(value + 8, "23", 2) > 0) return -43;
    if (CompareText(value, "0001", 4) < 0) return -40;
    if (CompareText(value + 4, "01", 2) < 0 || CompareText(value + 4, "12", 2) > 0) return -41;
    std::string lastDay;  // stays empty for a month monthDays refuses: every day then compares greater
    // 20230229 gets "28" and its day fails with -42, while 20240229 gets "29" and passes. A month
    // such as "0A" lies between the text bounds but reads as 0, which monthDays refuses.
    upload::monthDays(ReadDigits(value, 4), ReadDigits(value + 4, 2), lastDay);
    if (CompareText(value + 6, "01", 2) < 0 || CompareText(value + 6, lastDay, 2) > 0) return -42;
    return 0;
}

namespace upload {

int fieldCheck(const FieldDef& field, std::string_view value) {
    // The checks below see only a pointer, so this is the one place where a short value is caught
    // before they read past its end.
    if (value.size() < static_cast<std::size_t>(FieldWidth(field))) return -1;
    const char* v = value.data();
    switch (field.kind) {
        case FIELD_TEXT:
            return field.required == 1 && blankCheck(v, field.length) < 0 ? -1 : 0;
        case FIELD_NUMBER:
            return numCheck(v, field.length, field.decimals) >= 0 ? 0 : -1;
        case FIELD_DATETIME:
            if (blankCheck(v, field.length) < 0) return field.required == 1 ? -1 : 0;
            return dateCheck(v, field.length) >= 0 ? 0 : -1;
        default:
            return -1;
    }
}

int blankCheck(const char* value, int length) {
    if (value == nullptr) return -10;
    bool blank = true;
    for (int i = 0; i < length; ++i) {
        // The loop goes on after the first non-space so that a NUL further back is still found.
        if (value[i] == '\0') return -11;
        if (value[i] != ' ') blank = false;
    }
    return blank ? -20 : 0;
}

int alnumCheck(const char* value, int count) {
    if (count <= 0) return 0;
    if (value == nullptr) return -1;
    for (int i = 0; i < count; ++i) {
        char c = value[i];
        bool ok = IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        if (!ok) return -1;
    }
    return 0;
}

int monthDays(int year, int month, std::string& lastDay) {
    // Without this guard the default branch would give month 13 a last day of "31".
    if (month < 1 || month > 12) return -1;
    // 2024 and 2000 are leap years, 1900 is not.
    bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    switch (month) {
        case 2:
            lastDay = leap ? "29" : "28";
            break;
        case 4:
        case 6:
        case 9:
        case 11:
            lastDay = "30";
            break;
        default:
            lastDay = "31";
    }
    return 0;
}

}  // namespace upload
