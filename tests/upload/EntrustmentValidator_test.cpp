/*
 * Checks upload::copCheck, which walks a line holding any number of filings one after another, and
 * upload::copRecordCheck, which judges a single one. Lines come from CopLine, some of them cut or
 * rebuilt by hand. The tests compare results, messages and the entries in the "station" log, which
 * collects over all calls within a test.
 */
#include "upload/EntrustmentValidator.h"

#include "SampleLines.h"
#include "ValidatorFixture.h"

namespace {

using sample::CopLine;
using sample::U8;
using sample::Utf8;
using Strings = std::vector<std::string>;

class CopCheck : public sample::ValidatorTest {};

TEST_F(CopCheck, AcceptsRunsOfFilingsAndLogsEachRestAndTheCount) {
    EXPECT_EQ(upload::copCheck(ctx, "", err), 0);
    std::string two = CopLine(2);
    // The first filing is a 20-character tag, an 8-digit length and a record of 41, 69 in all; the
    // second has no tag, 8 + 41 = 49.
    ASSERT_EQ(two.size(), 69u + 49u);
    EXPECT_EQ(upload::copCheck(ctx, two, err), 0);
    EXPECT_EQ(err, "");
    // What is left of the line is logged before each filing and once more when nothing remains,
    // then the count. The first two entries belong to the empty line above.
    Strings expected = {
        "[]", U8(u8"当前报文总共有 0 条委托备案"), "[" + two + "]", "[" + two.substr(69) + "]",
        "[]", U8(u8"当前报文总共有 2 条委托备案")};
    EXPECT_EQ(Log("station"), expected);
}

TEST_F(CopCheck, RefusesABrokenFilingAndLogsTheSameMessage) {
    std::string record = sample::Record(upload::copFields);
    // For "length 40" the record is cut to 40 as well, so the length itself is at fault and not
    // missing data.
    struct {
        const char* what;
        std::string line;
        const char8_t* message;  // nullptr: accepted
    } cases[] = {
        {"tag cut", "00000012PROTOCOL", u8"第[1]条委托备案数据格式错误：输入数据长度不足"},
        {"no tag", "00000008DATALIST0000" + sample::Len(41) + record,
         u8"第[1]条委托备案数据格式错误：表体标志错误"},
        {"no length item", "00000012PROTOCOLDATA0000004", u8"第[1]条委托备案数据格式错误：输入数据长度不足"},
        {"length 40", "00000012PROTOCOLDATA" + sample::Len(40) + record.substr(0, 40),
         u8"第[1]条委托备案数据格式错误：长度错误"},
        {"record cut", CopLine(2).substr(0, 69 + 30), u8"第[2]条委托备案数据格式错误：输入数据长度不足"},
        {"blank kind", CopLine(1, {{"APPL_TYPE", " "}}),
         u8"第[1]条委托备案数据格式错误：字段[APPL_TYPE]或其之前的数据与定义不符"},
        {"blank end date", CopLine(3, {{"END_DATE", ""}}),
         u8"第[1]条委托备案数据格式错误：字段[END_DATE]或其之前的数据与定义不符"},
        {"begin date is only text", CopLine(1, {{"BEGIN_DATE", "ab-cd-ef"}}), nullptr},
    };
    for (const auto& c : cases) {
        // The fixture's err is shared by all the cases, and an accepted one must find it empty.
        err.clear();
        EXPECT_EQ(upload::copCheck(ctx, c.line, err), c.message ? -2 : 0) << c.what;
        EXPECT_EQ(Utf8(err), c.message ? U8(c.message) : "") << c.what;
        if (c.message) {
            EXPECT_EQ(Log("station").back(), U8(c.message)) << c.what;
        }
    }
}

TEST_F(CopCheck, TellsStructuralFromFieldFaultsPerRecord) {
    // Nothing left to read gives 1, which is neither a fault nor a filing. copCheck reports both
    // -1 and -2 as -2.
    EXPECT_EQ(upload::copRecordCheck(ctx, "", 3, err), 1);
    EXPECT_EQ(upload::copRecordCheck(ctx, "0000004", 2, err), -1);
    EXPECT_EQ(upload::copRecordCheck(ctx, CopLine(1, {{"TRADE_CODE", ""}}), 1, err), -2);
    // Filing 2 begins straight at its length item, since only the first one has the tag.
    EXPECT_EQ(upload::copRecordCheck(ctx, CopLine(2).substr(69), 2, err), 0);
}

}  // namespace
