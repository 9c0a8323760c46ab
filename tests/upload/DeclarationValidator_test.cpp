/*
 * Builds declaration lines with the sample helpers, runs them through upload::entCheck and
 * compares both the result code and the exact message. A header fault is expected as -1 and a
 * goods line fault as -2, with the number of the goods line in the message. The tables go through
 * RunCases; the last two tests look at what is logged and at what upload::entHeadCheck hands back
 * to its caller. EntLine takes the form (true for the long one), the number of goods lines, and
 * then replacement values for the header and for the goods lines.
 */
#include "upload/DeclarationValidator.h"

#include "SampleLines.h"
#include "ValidatorFixture.h"

namespace {

using sample::EntLine;
using sample::U8;
using sample::Utf8;

// The context, the error text and the Log reader used below come from the base fixture.
class EntCheck : public sample::ValidatorTest {};

// A null message means that the error text must stay empty.
struct Case {
    const char* what;
    std::string line;
    int result;
    const char8_t* message;
};

void RunCases(const upload::CheckContext& ctx, std::span<const Case> cases) {
    for (const Case& c : cases) {
        // A fresh string for every case, so a message left by one case cannot satisfy the next.
        std::string err;
        EXPECT_EQ(upload::entCheck(ctx, c.line, err), c.result) << c.what;
        EXPECT_EQ(Utf8(err), c.message ? U8(c.message) : "") << c.what;
    }
}

TEST_F(EntCheck, AcceptsBothHeaderFormsWithAndWithoutGoodsLines) {
    const Case cases[] = {
        {"short form alone", EntLine(false, 0), 0, nullptr},
        {"long form alone", EntLine(true, 0), 0, nullptr},
        {"short form with two", EntLine(false, 2), 0, nullptr},
        {"long form with three", EntLine(true, 3), 0, nullptr},
        {"blank declarant of the long form", EntLine(true, 1, {{"DECL_CODE", ""}, {"DECL_NAME", ""}}), 0,
         nullptr},
        {"import without sender country", EntLine(false, 0, {{"I_E_FLAG", "I"}, {"SEND_COUNTRY", ""}}), 0,
         nullptr},
        {"two-letter currency on both", EntLine(false, 1, {{"CURR_CODE", "HK"}}, {{"CURR_CODE", "HK"}}), 0,
         nullptr},
        {"class A without goods", EntLine(true, 0, {{"ENTRY_TYPE", "1"}}), 0, nullptr},
    };
    // A header is a 16-character tag, an 8-digit length and the record: 24 + 448 = 472 for the
    // short form, 24 + 658 = 682 for the long one.
    EXPECT_EQ(EntLine(false, 0).size(), 472u);
    EXPECT_EQ(EntLine(true, 0).size(), 682u);
    // The first goods line carries the list tag, 16 + 8 + 259 = 283 characters. The ones after it
    // start at their length, 8 + 259 = 267. The cut positions in the goods line test rest on these
    // sizes.
    EXPECT_EQ(EntLine(true, 2).size(), 682u + 283u + 267u);
    RunCases(ctx, cases);
}

TEST_F(EntCheck, RefusesABrokenHeaderWithItsMessage) {
    std::string good = EntLine(false, 0);
    // The bare record, without tag and length, so that the cases can put a different length in
    // front of it.
    std::string record = good.substr(24);
    // The cuts hit different parts: 10 characters end inside the tag, 20 inside the length item.
    // The length 500 belongs to neither form, while 658 is a valid long length with only 448
    // characters behind it, so it is reported as missing data and not as a wrong length.
    const Case cases[] = {
        {"short", good.substr(0, 10), -1, u8"报关单表头格式错误：输入数据长度不足"},
        {"wrong tag", "00000008DATALIST" + good.substr(16), -1, u8"报关单表头格式错误：表头标志错误"},
        {"no length item", good.substr(0, 20), -1, u8"报关单表头格式错误：输入数据长度不足"},
        {"length 500", good.substr(0, 16) + "00000500" + record, -1, u8"报关单表头格式错误：表头长度错误"},
        {"long length on a short record", good.substr(0, 16) + "00000658" + record, -1,
         u8"报关单表头格式错误：输入数据长度不足"},
        {"blank owner", EntLine(false, 0, {{"OWNER_NAME", ""}}), -1,
         u8"报关单表头格式错误：字段[OWNER_NAME]及其之前的数据与定义不符"},
        {"value with three decimals", EntLine(true, 0, {{"TOTAL_VALUE", "000000000012.345"}}), -1,
         u8"报关单表头格式错误：字段[TOTAL_VALUE]及其之前的数据与定义不符"},
        {"voyage with hyphen", EntLine(false, 0, {{"VOYAGE_NO", "V-1"}}), -1,
         u8"报关单表头格式错误：字段VOYAGE_NO=[V-1]只能包含字母、数字、_,rtn=[-1]"},
        {"bill with space", EntLine(true, 0, {{"BILL_NO", "B 1"}}), -1,
         u8"报关单表头格式错误：字段BILL_NO=[B 1]只能包含字母、数字、_,rtn=[-1]"},
        {"export without sender country", EntLine(false, 0, {{"I_E_FLAG", "E"}, {"SEND_COUNTRY", ""}}), -1,
         u8"报关单表头格式错误：字段[SEND_COUNTRY]不能为空"},
        {"lower-case export", EntLine(true, 0, {{"I_E_FLAG", "e"}, {"SEND_COUNTRY", ""}}), -1,
         u8"报关单表头格式错误：字段[SEND_COUNTRY]不能为空"},
        {"export with sender country", EntLine(false, 0, {{"I_E_FLAG", "E"}, {"SEND_COUNTRY", "USA"}}), 0,
         nullptr},
        {"class A short form with goods", EntLine(false, 1, {{"ENTRY_TYPE", "1"}}), -1,
         u8"报关单格式错误：A类单据应该没有表体！"},
        {"class A long form with goods", EntLine(true, 1, {{"ENTRY_TYPE", "1"}}), -1,
         u8"报关单格式错误：A类单据应该没有表体！"},
        // the class A rule comes before the field checks
        {"class A with goods and a blank owner", EntLine(false, 1, {{"ENTRY_TYPE", "1"}, {"OWNER_NAME", ""}}),
         -1, u8"报关单格式错误：A类单据应该没有表体！"},
    };
    RunCases(ctx, cases);
}

TEST_F(EntCheck, RefusesABrokenGoodsLineNamingItsNumber) {
    // An unaltered goods record of 259 characters, put behind a wrong tag or a wrong length below.
    std::string list = sample::Record(upload::entListFields);
    const Case cases[] = {
        {"list tag cut", EntLine(false, 0) + "0000", -2, u8"第[1]条报关单表体格式错误：输入数据长度不足"},
        {"wrong list tag", EntLine(false, 0) + "00000008DATAHEAD" + sample::Len(259) + list, -2,
         u8"第[1]条报关单表体格式错误：表体标志错误"},
        {"length 258", EntLine(true, 1) + sample::Len(258) + list, -2,
         u8"第[2]条报关单表体格式错误：表体长度错误"},
        {"record cut", EntLine(true, 2).substr(0, 682 + 283 + 200), -2,
         u8"第[2]条报关单表体格式错误：输入数据长度不足"},
        {"blank goods name", EntLine(false, 1, {}, {{"G_NAME", ""}}), -2,
         u8"第[1]条报关单表体格式错误：字段[G_NAME]或其之前的数据与定义不符"},
        {"voyage with hyphen", EntLine(false, 1, {}, {{"VOYAGE_NO", "V-1"}}), -2,
         u8"第[1]条报关单表体格式错误：字段VOYAGE_NO=[V-1],该字段只能包含字母、数字、_,rtn=[-1]"},
        {"lower-case currency", EntLine(false, 2, {}, {{"CURR_CODE", "usd"}}), -2,
         u8"第[1]条报关单表体币制与表头不一致：表头币制＝[USD],表体币制＝[usd]"},
        {"other currency on the second line",
         EntLine(true, 0) +
             sample::List(upload::kDataListTag,
                          {list, sample::Record(upload::entListFields, {{"CURR_CODE", "HKD"}})}),
         -2, u8"第[2]条报关单表体币制与表头不一致：表头币制＝[USD],表体币制＝[HKD]"},
    };
    RunCases(ctx, cases);
}

TEST_F(EntCheck, LogsTheWholeLineUnderTheTransportModule) {
    std::string line = EntLine(false, 1);
    EXPECT_EQ(upload::entCheck(ctx, line, err), 0);
    // Comparing the whole list also proves that there is exactly one entry, not one for the header
    // and another for the goods line.
    EXPECT_EQ(Log("exp"), std::vector<std::string>{U8(u8"上载数据：[") + line + "]"});
    EXPECT_TRUE(Log("station").empty());
    // a line refused before the fields are read is not logged
    EXPECT_EQ(upload::entCheck(ctx, EntLine(false, 1, {{"ENTRY_TYPE", "1"}}), err), -1);
    EXPECT_EQ(Log("exp").size(), 1u);
}

TEST_F(EntCheck, HandsOutTheHeadersCurrencyAndForm) {
    std::string currency;
    bool longForm = false;
    EXPECT_EQ(upload::entHeadCheck(ctx, EntLine(true, 0, {{"CURR_CODE", "HK"}}), err, currency, longForm), 0);
    // The two-letter code comes back without the padding of its fixed-width field.
    EXPECT_EQ(currency, "HK");
    EXPECT_TRUE(longForm);
    // Called directly, the header check has its own code, -3, for class A with goods; entCheck
    // reports the same line as -1.
    EXPECT_EQ(upload::entHeadCheck(ctx, EntLine(false, 1, {{"ENTRY_TYPE", "1"}}), err, currency, longForm),
              -3);
    // The first call left this true, so false shows that the form is written even when the line is
    // refused.
    EXPECT_FALSE(longForm);
}

}  // namespace
