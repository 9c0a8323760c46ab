/*
 * Pins down the return codes of the checks for single values: numbers, dates, blanks, permitted
 * characters and the last day of a month. It then tests upload::fieldCheck, which picks the rule
 * by the kind of field and reduces the outcome to 0 or -1. Most tests walk a table of values with
 * expected codes, where a value that breaks several rules shows which one is checked first. The
 * last test calls numCheck and dateCheck through addresses looked up by name.
 */
#include "upload/FieldChecks.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/SharedLibrary.h"
#include "upload/FieldTables.h"

namespace {

using upload::FieldDef;

struct NumCase {
    const char* value;
    int length, decimals, expected;
};

TEST(NumCheck, GivesTheCodeOfTheFirstBrokenRule) {
    // The length counts digits and leaves out the point: 18 with 5 decimals means 13 integer
    // digits, the point and 5 decimals, 19 characters in all. The code tells the part at fault:
    // -10 the arguments, -20 the integer digits, -30 the point, -40 the decimals. In
    // "00000000012345.0000" the place of the point, after 13 digits, holds the 5, hence -30. With
    // 0 decimals no point is expected.
    const NumCase cases[] = {
        {"0000000001234.50000", 18, 5, 0},
        {"         1234.50000", 18, 5, -20},
        {"00000000012345.0000", 18, 5, -30},  // the point one place late
        {"0000000001234.5000A", 18, 5, -40},
        {"0000000001234,50000", 18, 5, -30},
        {"0012", 4, 0, 0},
        {" 012", 4, 0, -20},
        {"00-2", 4, 0, -20},
        {"001+", 4, 0, -20},
        {"0012XYZ", 4, 0, 0},  // nothing past the digits is read
        {".55", 2, 2, 0},      // no integer digits at all
        {"1.5", 2, 3, -10},    // decimals beyond the length describe no value
        {"12", -1, 0, -10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numCheck(c.value, c.length, c.decimals), c.expected) << c.value << " " << c.length;
    EXPECT_EQ(numCheck(nullptr, 4, 0), -10);
}

struct DateCase {
    const char* value;
    int expected;
};

TEST(DateCheck, GivesTheCodeOfTheFirstBrokenRule) {
    // Accepted lengths are 8, 10, 12 and 14: the date alone, then with hour, minute and second.
    // The codes are -30 for the length, -20 for a character that is not a digit, and -40 to -45
    // for year, month, day, hour, minute and second in that order. February 29 passes in 2000 but
    // not in 1900, because a century year is a leap year only when 400 divides it.
    const DateCase cases[] = {
        {"20120229", 0},
        {"20110229", -42},
        {"20000229", 0},
        {"19000229", -42},
        {"20110431", -42},
        {"20110430", 0},
        {"20110100", -42},
        {"2011062412", 0},
        {"201106241360", -44},
        {"201106242459", -43},
        {"00000624", -40},
        {"20111324", -41},
        {"20110024", -41},
        {"201106241", -30},
        {"2011062", -30},
        {"20110624120000", 0},
        {"20110624125960", -45},
        {"20111324125960", -45},  // seconds are checked before the month
        {"20110A241230", -20},
        {"2O110624", -20},
        {"2011062412A0", -44},
        {"2011062412"
         "0A",
         0},  // only the first length - 4 characters must be digits
        {"2011062412"
         "6A",
         -44},
        {"201106", -30},
        {"99991231", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateCheck(c.value, static_cast<int>(std::string(c.value).size())), c.expected) << c.value;
    EXPECT_EQ(dateCheck(nullptr, 8), -10);
    // A negative length counts as a wrong length, not as a bad argument like the null pointer
    // above.
    EXPECT_EQ(dateCheck("2011", -5), -30);
}

TEST(DateCheck, ReadsOnlyTheGivenLength) {
    // a fixed-width value inside a record: the characters after it belong to the next field
    EXPECT_EQ(dateCheck("20110624XX99", 8), 0);
    // The first 12 characters read as 12:30 on 24 June 2011; the 999 after them is ignored.
    EXPECT_EQ(dateCheck("201106241230999", 12), 0);
}

TEST(BlankCheck, TellsBlankFromNotBlankAndStopsAtNul) {
    EXPECT_EQ(upload::blankCheck("   x", 4), 0);
    EXPECT_EQ(upload::blankCheck("    ", 4), -20);
    EXPECT_EQ(upload::blankCheck("    x", 4), -20);  // the fifth character is not the value's
    // The NUL gives -11 although a character that is not blank stands before it, so the check does
    // not stop at the first such character. The explicit size 3 keeps the NUL and the blank behind
    // it in the string.
    EXPECT_EQ(upload::blankCheck(std::string("x\0 ", 3).c_str(), 3), -11);
    // With no characters to look at, the value counts as blank.
    EXPECT_EQ(upload::blankCheck("x", 0), -20);
    EXPECT_EQ(upload::blankCheck(nullptr, 3), -10);
}

TEST(AlnumCheck, AllowsLettersDigitsAndUnderscoreOnly) {
    EXPECT_EQ(upload::alnumCheck("AB_12", 5), 0);
    EXPECT_EQ(upload::alnumCheck("aZ09_", 5), 0);
    EXPECT_EQ(upload::alnumCheck("AB-12", 5), -1);
    EXPECT_EQ(upload::alnumCheck("AB 12", 5), -1);
    EXPECT_EQ(upload::alnumCheck("\xD6\xD0", 2), -1);  // a Chinese character
    // The hyphen is the third character and lies outside the given length of 2. With length 0
    // below, there is nothing left that could break the rule.
    EXPECT_EQ(upload::alnumCheck("AB-", 2), 0);
    EXPECT_EQ(upload::alnumCheck("-", 0), 0);
}

TEST(MonthDays, GivesTheLastDayOfTheMonth) {
    struct {
        int year, month;
        const char* last;
    } cases[] = {{2011, 1, "31"}, {2011, 2, "28"}, {2012, 2, "29"}, {1900, 2, "28"},  {2000, 2, "29"},
                 {2011, 4, "30"}, {2011, 6, "30"}, {2011, 9, "30"}, {2011, 11, "30"}, {2011, 12, "31"}};
    for (const auto& c : cases) {
        std::string last;
        EXPECT_EQ(upload::monthDays(c.year, c.month, last), 0);
        EXPECT_EQ(last, c.last) << c.year << "-" << c.month;
    }
    // A month outside 1 to 12 must leave the caller's string alone, which a recognisable starting
    // value makes visible.
    std::string untouched = "xx";
    EXPECT_EQ(upload::monthDays(2011, 0, untouched), -1);
    EXPECT_EQ(upload::monthDays(2011, 13, untouched), -1);
    EXPECT_EQ(untouched, "xx");
}

TEST(FieldCheck, AppliesTheRuleOfTheFieldsKind) {
    // The last three numbers are the width, the decimals and whether the field is required. A
    // number's width leaves out the point, so 4 with 1 decimal takes five characters: "123.4"
    // fits, while "1234." has its point one place late.
    const FieldDef requiredText{1, "R", upload::FIELD_TEXT, 3, 0, 1};
    const FieldDef optionalText{1, "O", upload::FIELD_TEXT, 3, 0, 0};
    const FieldDef requiredNumber{1, "N", upload::FIELD_NUMBER, 4, 1, 1};
    const FieldDef optionalNumber{1, "N", upload::FIELD_NUMBER, 4, 1, 0};
    const FieldDef requiredDate{1, "D", upload::FIELD_DATETIME, 12, 0, 1};
    const FieldDef optionalDate{1, "D", upload::FIELD_DATETIME, 12, 0, 0};
    // A kind without a rule is refused even though the field is optional and the value has the
    // right width.
    const FieldDef unknownKind{1, "U", 3, 3, 0, 0};
    struct {
        const FieldDef& field;
        std::string value;
        int expected;
    } cases[] = {
        {requiredText, "ab ", 0},
        {requiredText, "   ", -1},
        {optionalText, "   ", 0},
        {optionalText, std::string("\0\0\0", 3), 0},  // an optional text passes whatever it holds
        {requiredNumber, "123.4", 0},
        {requiredNumber, "1234.", -1},
        {optionalNumber, "     ", -1},  // numbers are checked even when optional
        {requiredDate, "201106241230", 0},
        {requiredDate, "            ", -1},
        {optionalDate, "            ", 0},
        {optionalDate, "201106241260", -1},
        {unknownKind, "abc", -1},
        {requiredText, "ab", -1},  // shorter than the field's width
        {requiredNumber, "123.", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(upload::fieldCheck(c.field, c.value), c.expected) << c.field.name << " [" << c.value << "]";
}

// Outside programs find the two checks by name in the executable, with C linkage.
TEST(ExportedChecks, AreFoundByNameInTheProgram) {
    using NumFn = int (*)(const char*, int, int);
    using DateFn = int (*)(const char*, int);
    // The cast is not checked against the real function, so these pointer types have to be changed
    // by hand whenever the parameters of numCheck or dateCheck change.
    auto num = reinterpret_cast<NumFn>(platform::SharedLibrarySymbol(nullptr, "numCheck"));
    auto date = reinterpret_cast<DateFn>(platform::SharedLibrarySymbol(nullptr, "dateCheck"));
    // ASSERT ends the test here when a name is not found; with EXPECT the calls below would go
    // through a null pointer.
    ASSERT_NE(num, nullptr);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(num("0000000001234.50000", 18, 5), 0);
    EXPECT_EQ(num("00000000012345.0000", 18, 5), -30);
    EXPECT_EQ(date("20110229", 8), -42);
    EXPECT_EQ(date("201106241230", 12), 0);
}

}  // namespace
