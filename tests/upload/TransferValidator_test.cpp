/*
 * Runs transfer declaration lines through the check and compares the result and the message shown
 * to the operator. The rows start from well-formed lines and alter them in one place; a fault in
 * the header gives -1, one in a consignment gives -2 with its number counted from 1. A second test
 * looks at what the check writes into the day log.
 */
#include "upload/TransferValidator.h"

#include "SampleLines.h"
#include "ValidatorFixture.h"

namespace {

using sample::TrnLine;
using sample::U8;
using sample::Utf8;

class TrnCheck : public sample::ValidatorTest {};

TEST_F(TrnCheck, ChecksHeaderAndConsignmentsWithTheirMessages) {
    std::string good = TrnLine(0);
    std::string list = sample::Record(upload::trnListFields);
    // The tag fills bytes 0 to 15 and the length bytes 16 to 23, so cutting at 17 leaves one digit
    // of the length and cutting at 116 takes the last byte of the header. A row with no message
    // expects the error text to stay empty.
    struct {
        const char* what;
        std::string line;
        int result;
        const char8_t* message;
    } cases[] = {
        {"header alone", good, 0, nullptr},
        {"two consignments", TrnLine(2), 0, nullptr},
        {"blank declaring port", TrnLine(1, {{"DECL_PORT", ""}}), 0, nullptr},
        {"short", "0000", -1, u8"转关单表头格式错误：输入数据长度不足"},
        {"wrong tag", "00000012PROTOCOLDATA" + good.substr(16), -1, u8"转关单表头格式错误：表头标志错误"},
        {"no length item", good.substr(0, 17), -1, u8"转关单表头格式错误：输入数据长度不足"},
        {"length 94", good.substr(0, 16) + "00000094" + good.substr(24) + "x", -1,
         u8"转关单表头格式错误：表头长度错误"},
        {"record cut", good.substr(0, 116), -1, u8"转关单表头格式错误：输入数据长度不足"},
        {"blank pre-transfer id", TrnLine(0, {{"PRE_TRN_ID", ""}}), -1,
         u8"转关单表头格式错误：字段[PRE_TRN_ID]或其之前的数据与定义不符"},
        {"minute 60", TrnLine(0, {{"D_DATE", "201106241260"}}), -1,
         u8"转关单表头格式错误：字段[D_DATE]或其之前的数据与定义不符"},
        {"ship id is no identifier", TrnLine(0, {{"SHIP_ID", "S-1 x"}}), 0, nullptr},
        {"voyage with hyphen", TrnLine(0, {{"VOYAGE_NO", "V-1"}}), -1,
         u8"转关单头格式错误：字段VOYAGE_NO=[V-1],该字段只能包含字母、数字、_,rtn=[-1]"},
        {"wrong list tag", good + "00000008DATAHEAD" + sample::Len(64) + list, -2,
         u8"第[1]条转关单表体格式错误：表体标志错误"},
        {"second list tag", TrnLine(1) + "00000008DATALIST" + sample::Len(64) + list, -2,
         u8"第[2]条转关单表体格式错误：表体长度错误"},
        {"left over", TrnLine(2) + "0000006", -2, u8"第[3]条转关单表体格式错误：输入数据长度不足"},
        {"blank bill", TrnLine(1, {}, {{"BILL_NO", ""}}), -2,
         u8"第[1]条转关单表体格式错误：字段[BILL_NO]或其之前的数据与定义不符"},
        {"bill with hyphen",
         good + sample::List(upload::kDataListTag,
                             {list, sample::Record(upload::trnListFields, {{"BILL_NO", "B-7"}})}),
         -2, u8"第[2]条转关单头格式错误：字段BILL_NO=[B-7],该字段只能包含字母、数字、_,rtn=[-1]"},
    };
    EXPECT_EQ(good.size(), 117u);
    // Each consignment adds (277 - 117) / 2 = 80 bytes.
    EXPECT_EQ(TrnLine(2).size(), 277u);
    for (const auto& c : cases) {
        // The text is shared by the rows, so one row's message must not count for the next.
        err.clear();
        EXPECT_EQ(upload::trnCheck(ctx, c.line, err), c.result) << c.what;
        EXPECT_EQ(Utf8(err), c.message ? U8(c.message) : "") << c.what;
    }
}

TEST_F(TrnCheck, LogsTheWholeLineOnceTheHeaderBlockIsWhole) {
    std::string line = TrnLine(1);
    EXPECT_EQ(upload::trnCheck(ctx, line, err), 0);
    EXPECT_EQ(upload::trnCheck(ctx, line.substr(0, 100), err), -1);
    // One entry after two calls: the line cut to 100 of its bytes leaves none. The entry goes to
    // the "exp" log although the context names "station".
    EXPECT_EQ(Log("exp"), std::vector<std::string>{U8(u8"上载数据：[") + line + "]"});
    EXPECT_TRUE(Log("station").empty());
}

}  // namespace
