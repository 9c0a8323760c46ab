#pragma once
// The per-value checks of flat-file fields. Each takes a fixed-width value by its first character and
// a length and never relies on a terminating NUL; each returns 0 or the negative code of the first
// rule the value breaks, and writes no message (the validators word their own).
#include <string>
#include <string_view>

#include "upload/FieldDef.h"

// numCheck and dateCheck are looked up by name in the station's executables by outside programs, so
// they keep C linkage and stay in the dynamic symbol table (see station_program()).
#ifdef _WIN32
#define STATION_EXPORTED __declspec(dllexport)  // in the program's export table, for GetProcAddress
#else
#define STATION_EXPORTED __attribute__((visibility("default")))
#endif
extern "C" {

// A fixed-point number of `length` digits, `decimals` of them after a point at position
// length - decimals. 0 valid; -10 no value (or a length and decimals that describe none); -20 a
// non-digit in the integer part; -30 no point where the decimals begin; -40 a non-digit in the
// fraction. A value with decimals is length + 1 characters long.
STATION_EXPORTED int numCheck(const char* value, int length, int decimals);

// A date-time YYYYMMDD[hh[mm[ss]]] of `length` characters. 0 valid; -10 no value; -20 a non-digit
// among the first length - 4 characters; -30 a length other than 8, 10, 12, 14; -40 year before
// "0001"; -41 month outside "01".."12"; -42 day outside "01" to the month's last day; -43 hour
// after "23"; -44 minute after "59"; -45 second after "59". The parts are compared as text, the
// seconds first and the day last, so the first failing part in that order decides.
STATION_EXPORTED int dateCheck(const char* value, int length);

}  // extern "C"

namespace upload {

using ::dateCheck;
using ::numCheck;

// Checks one value cut from a record by the rules of its field's kind: 0 pass, -1 fail. A required
// text must not be blank; a number must pass numCheck whether required or not; a date-time must pass
// dateCheck unless it is blank and optional. A value shorter than the field's width fails.
int fieldCheck(const FieldDef& field, std::string_view value);

// 0 when some of the first `length` characters is not a space; -10 no value; -11 a NUL among them;
// -20 all spaces, or a length of 0 or less.
int blankCheck(const char* value, int length);

// 0 when each of the first `count` characters is an ASCII letter, digit or underscore (a count of 0
// or less passes); -1 otherwise, Chinese text included.
int alnumCheck(const char* value, int count);

// Sets `lastDay` to the month's last day as two digits ("28".."31", Gregorian leap years) and returns
// 0; -1 and `lastDay` untouched for a month outside 1..12.
int monthDays(int year, int month, std::string& lastDay);

}  // namespace upload
