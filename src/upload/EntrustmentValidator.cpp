/*
 * Steps through a line of filing records: each turn takes the rest of the line, checks the record
 * at its start and moves on by that record's span. The position and the record number n are all
 * that is carried from turn to turn. Structural and field faults both leave copCheck as -2.
 */
#include "upload/EntrustmentValidator.h"

#include "platform/StringFormat.h"
#include "upload/FieldChecks.h"
#include "upload/FieldTables.h"
#include "upload/LineItems.h"
#include "upload/RecordFrame.h"

namespace upload {
namespace {

constexpr ListFrameTexts kRecordTexts{
    "第[%d]条委托备案数据格式错误：输入数据长度不足",
    "第[%d]条委托备案数据格式错误：表体标志错误",
    "第[%d]条委托备案数据格式错误：长度错误",
};

}  // namespace

int copCheck(const CheckContext& ctx, std::string_view line, std::string& errText) {
    std::size_t pos = 0;
    for (int n = 1;; ++n) {
        std::string_view rest = line.substr(pos);
        LogCheck(ctx, "[%.*s]", static_cast<int>(rest.size()), rest.data());
        int r = copRecordCheck(ctx, rest, n, errText);
        if (r < 0) return -2;
        if (r > 0) return 0;
        pos += ListRecordSpan(n, kProtocolDataTag, kCopRecordLength);
    }
}

int copRecordCheck(const CheckContext& ctx, std::string_view rest, int n, std::string& errText) {
    if (rest.empty()) {
        // n is already one past the last accepted record: after two filings it is 3 and 2 is
        // logged; an empty line logs 0.
        LogCheck(ctx, "当前报文总共有 %d 条委托备案", n - 1);
        return 1;
    }
    std::string_view record;
    if (CutListRecord(rest, n, kProtocolDataTag, kCopRecordLength, kRecordTexts, errText, record) < 0) {
        LogCheck(ctx, "%s", errText.c_str());
        return -1;
    }
    return ForEachField(record, copFields, [&](const FieldDef& f, std::string_view value) {
        // The rows of copFields are all required text, so a full-width value fails only when it is
        // blank or holds a NUL.
        if (fieldCheck(f, value) >= 0) return 0;
        errText = Format("第[%d]条委托备案数据格式错误：字段[%s]或其之前的数据与定义不符", n,
                         std::string(f.name).c_str());
        LogCheck(ctx, "%s", errText.c_str());
        return -2;
    });
}

}  // namespace upload
