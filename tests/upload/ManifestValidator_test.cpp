/*
 * Runs mftCheck over whole manifest lines, good and broken, and compares its result code, message
 * and log. Lines come from MftLine, which takes the number of waybills and replacement values for
 * header and waybill fields, or are cut and glued by hand where the framing itself is to be wrong.
 * Result -1 stands for a fault in the header block and -2 for one in a waybill, whose number,
 * counted from 1, appears in the message.
 */
#include "upload/ManifestValidator.h"

#include "SampleLines.h"
#include "ValidatorFixture.h"

namespace {

using sample::MftLine;
using sample::U8;
using sample::Utf8;
using Strings = std::vector<std::string>;

class MftCheck : public sample::ValidatorTest {};

// One broken or borderline line; a null `message` means that err must stay empty.
struct Case {
    const char* what;
    std::string line;
    int result;
    const char8_t* message;
};

TEST_F(MftCheck, AcceptsHeaderAndAnyNumberOfWaybillsAndCountsThem) {
    for (int lists : {0, 1, 2}) {
        std::string line = MftLine(lists);
        // The header block is 24 + 177 = 201 bytes. The first waybill brings tag and length, 24 +
        // 182 = 206; a further one has just its length, 8 + 182 = 190. Two waybills make 597.
        ASSERT_EQ(line.size(), 201u + (lists ? 206u + 190u * (lists - 1) : 0u));
        // A passing check must leave err as it was, so a caller can't rely on it being cleared.
        err = "untouched";
        EXPECT_EQ(upload::mftCheck(ctx, line, err), 0) << Utf8(err);
        EXPECT_EQ(err, "untouched");
    }
    // The log gathers the three calls in turn, for 0, 1 and 2 waybills; the count line comes last
    // in a call.
    Strings expected = {"VOYAGE_NO=[V1]",
                        U8(u8"当前总运单下总共有 0 条分运单"),
                        "VOYAGE_NO=[V1]",
                        "BILL_NO=[B1]",
                        U8(u8"当前总运单下总共有 1 条分运单"),
                        "VOYAGE_NO=[V1]",
                        "BILL_NO=[B1]",
                        "BILL_NO=[B1]",
                        U8(u8"当前总运单下总共有 2 条分运单")};
    EXPECT_EQ(Log("station"), expected);
}

TEST_F(MftCheck, RefusesABrokenHeaderBlockWithItsMessage) {
    std::string good = MftLine(0);
    // What follows the 24 bytes of length, tag and length: the bare 177-byte record, to be set
    // behind a changed length item.
    std::string record = good.substr(24);
    // The order of checks shows in the messages. "length 178" gets an extra byte so that the line
    // isn't too short and the length item is what fails; "length 17A" reads as 17. A length padded
    // with a space on either side still reads as 177 and passes.
    const Case cases[] = {
        {"empty", "", -1, u8"舱单表头格式错误：输入数据长度不足"},
        {"short tag", good.substr(0, 15), -1, u8"舱单表头格式错误：输入数据长度不足"},
        {"list tag first", "00000008DATALIST" + good.substr(16), -1, u8"舱单表头格式错误：表头标志错误"},
        {"lower-case tag", "00000008datahead" + good.substr(16), -1, u8"舱单表头格式错误：表头标志错误"},
        {"no length item", good.substr(0, 23), -1, u8"舱单表头格式错误：表头数据长度不足201(=177+24)"},
        {"length 178", good.substr(0, 16) + "00000178" + record + "x", -1,
         u8"舱单表头格式错误：表头长度字段错误(应为00000177)"},
        {"length 17A", good.substr(0, 16) + "0000017A" + record, -1,
         u8"舱单表头格式错误：表头长度字段错误(应为00000177)"},
        {"record cut", good.substr(0, 200), -1, u8"舱单表头格式错误：输入数据长度不足201(=177+24)"},
        {"space-led length", good.substr(0, 16) + " 0000177" + record, 0, nullptr},
        {"space-trailed length", good.substr(0, 16) + "177     " + record, 0, nullptr},
        {"gross weight without point", MftLine(0, {{"T_GROSS_WT", "0000000001234050000"}}), -1,
         u8"舱单表头格式错误：字段[T_GROSS_WT]或其之前的数据与定义不符"},
        {"blank ship name", MftLine(0, {{"SHIP_NAME_CN", ""}}), -1,
         u8"舱单表头格式错误：字段[SHIP_NAME_CN]或其之前的数据与定义不符"},
        {"blank English name", MftLine(0, {{"SHIP_NAME_EN", ""}}), 0, nullptr},
        {"blank bill count", MftLine(0, {{"BILL_NUM", ""}}), -1,
         u8"舱单表头格式错误：字段[BILL_NUM]或其之前的数据与定义不符"},
        {"bad date", MftLine(0, {{"I_E_DATE", "201102301200"}}), -1,
         u8"舱单表头格式错误：字段[I_E_DATE]或其之前的数据与定义不符"},
        {"voyage with space", MftLine(0, {{"VOYAGE_NO", "AB 12"}}), -1,
         u8"舱单表头格式错误：字段VOYAGE_NO＝[AB 12]，该字段只能包含字母、数字、_,rtn=[-1]"},
        {"voyage led by space", MftLine(0, {{"VOYAGE_NO", " AB12"}}), -1,
         u8"舱单表头格式错误：字段VOYAGE_NO＝[ AB12]，该字段只能包含字母、数字、_,rtn=[-1]"},
        {"voyage with Chinese", MftLine(0, {{"VOYAGE_NO", "\xD6\xD0"}}), -1,
         u8"舱单表头格式错误：字段VOYAGE_NO＝[中]，该字段只能包含字母、数字、_,rtn=[-1]"},
        {"NUL in a required text", MftLine(0, {{"SHIP_ID", std::string("S\0", 2)}}), -1,
         u8"舱单表头格式错误：字段[SHIP_ID]或其之前的数据与定义不符"},
    };
    for (const Case& c : cases) {
        // Needed because a passing case doesn't touch err; the message of the case before would
        // remain.
        err.clear();
        EXPECT_EQ(upload::mftCheck(ctx, c.line, err), c.result) << c.what;
        EXPECT_EQ(Utf8(err), c.message ? U8(c.message) : "") << c.what;
    }
}

TEST_F(MftCheck, RefusesABrokenWaybillNamingItsNumber) {
    std::string list = sample::Record(upload::mftListFields);
    // The tag stands before the first waybill alone. With a second one, the check reads its
    // "00000008" as the next length, gets 8 instead of 182 and reports a wrong length. Five
    // leftover bytes are too few even for a length item, so they count as a broken next waybill.
    const Case cases[] = {
        {"list tag cut", MftLine(0) + "00000008DATA", -2, u8"第[1]条舱单表体格式错误：输入数据长度不足"},
        {"no list tag", MftLine(0) + "00000008DATAHEAD" + sample::Len(182) + list, -2,
         u8"第[1]条舱单表体格式错误：表体标志错误"},
        {"second list tag", MftLine(1) + "00000008DATALIST" + sample::Len(182) + list, -2,
         u8"第[2]条舱单表体格式错误：表体长度错误"},
        {"five left over", MftLine(1) + "00000", -2, u8"第[2]条舱单表体格式错误：输入数据长度不足"},
        {"five left over after two", MftLine(2) + "00000", -2, u8"第[3]条舱单表体格式错误：输入数据长度不足"},
        {"record cut", MftLine(2).substr(0, 201 + 206 + 100), -2,
         u8"第[2]条舱单表体格式错误：输入数据长度不足"},
        {"length 181", MftLine(0) + "00000008DATALIST" + sample::Len(181) + list, -2,
         u8"第[1]条舱单表体格式错误：表体长度错误"},
        {"blank currency", MftLine(2, {}, {{"CURR_CODE", ""}}), -2,
         u8"第[1]条舱单表体格式错误：字段[CURR_CODE]或其之前的数据与定义不符"},
        {"value without point", MftLine(1, {}, {{"TOTAL_VALUE", "00000000001"}}), -2,
         u8"第[1]条舱单表体格式错误：字段[TOTAL_VALUE]或其之前的数据与定义不符"},
        {"bill with hyphen",
         MftLine(0) + sample::List(upload::kDataListTag,
                                   {list, sample::Record(upload::mftListFields, {{"BILL_NO", "B-1"}})}),
         -2, u8"第[2]条舱单表体格式错误：字段BILL_NO=[B-1],该字段只能包含字母、数字、_,rtn=[-1]"},
        {"voyage with space", MftLine(1, {}, {{"VOYAGE_NO", "V 1"}}), -2,
         u8"第[1]条舱单表体格式错误：字段VOYAGE_NO=[V 1],该字段只能包含字母、数字、_,rtn=[-1]"},
    };
    for (const Case& c : cases) {
        err.clear();
        EXPECT_EQ(upload::mftCheck(ctx, c.line, err), c.result) << c.what;
        EXPECT_EQ(Utf8(err), U8(c.message)) << c.what;
    }
}

// The refused bill number is in the station log, so the log shows which value stopped the line; no
// waybill count follows, as the check ended early.
TEST_F(MftCheck, LogsTheTrimmedBillBeforeCheckingIt) {
    EXPECT_EQ(upload::mftCheck(ctx, MftLine(1, {{"VOYAGE_NO", "AB12"}}, {{"BILL_NO", "B-1"}}), err), -2);
    EXPECT_EQ(Log("station"), (Strings{"VOYAGE_NO=[AB12]", "BILL_NO=[B-1]"}));
    EXPECT_TRUE(Log("exp").empty());
}

TEST_F(MftCheck, WritesNoLogWhenLoggingIsOff) {
    ctx.logging = false;
    EXPECT_EQ(upload::mftCheck(ctx, MftLine(1), err), 0);
    // Not even the directory may appear, which is stricter than finding an empty log.
    EXPECT_FALSE(home.Exists("log"));
}

}  // namespace
