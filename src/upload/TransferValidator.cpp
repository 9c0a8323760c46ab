/*
 * Checks one line from front to back. trnCheck has the head checked first, then steps through the
 * list records by position until trnListCheck finds nothing left. Both checks cut their record out
 * by its frame before they look at its fields.
 */
#include "upload/TransferValidator.h"

#include "platform/StringFormat.h"
#include "upload/FieldChecks.h"
#include "upload/FieldTables.h"
#include "upload/LineItems.h"
#include "upload/RecordFrame.h"

namespace upload {
namespace {

constexpr HeadFrameTexts kHeadTexts{
    "转关单表头格式错误：输入数据长度不足", "转关单表头格式错误：表头标志错误",
    "转关单表头格式错误：输入数据长度不足", "转关单表头格式错误：表头长度错误",
    "转关单表头格式错误：输入数据长度不足",
};

constexpr ListFrameTexts kListTexts{
    "第[%d]条转关单表体格式错误：输入数据长度不足",
    "第[%d]条转关单表体格式错误：表体标志错误",
    "第[%d]条转关单表体格式错误：表体长度错误",
};

constexpr std::size_t kHeadRecordStart = kDataHeadTag.size() + kLengthItemWidth;

}  // namespace

int trnCheck(const CheckContext& ctx, std::string_view line, std::string& errText) {
    if (trnHeadCheck(ctx, line, errText) < 0) return -1;
    // The head has one permitted length, so the first list record starts at a fixed position.
    std::size_t pos = kHeadRecordStart + kTrnHeadLength;
    for (int n = 1;; ++n) {
        // Either list fault, -1 or -2, becomes -2 here. A line that ends after its head gives 1 on
        // the first call and is accepted with no records.
        int r = trnListCheck(ctx, line.substr(pos), n, errText);
        if (r < 0) return -2;
        if (r > 0) return 0;
        // The span must be worked out from the same tag and length that trnListCheck cuts with, or
        // the next record would be looked for at the wrong place.
        pos += ListRecordSpan(n, kDataListTag, kTrnListLength);
    }
}

int trnHeadCheck(const CheckContext& ctx, std::string_view line, std::string& errText) {
    int length = 0;
    // The cut comes first because the field walk below relies on the length it gives; a line with
    // a broken frame is not logged here.
    if (CutHeadRecord(line, kDataHeadTag, {kTrnHeadLength}, kHeadTexts, errText, length) < 0) return -1;
    LogTransport(ctx, "上载数据：[%.*s]", static_cast<int>(line.size()), line.data());
    return ForEachField(
        line.substr(kHeadRecordStart, length), trnHeadFields, [&](const FieldDef& f, std::string_view value) {
            std::string name(f.name);
            if (fieldCheck(f, value) < 0) {
                errText = Format("转关单表头格式错误：字段[%s]或其之前的数据与定义不符", name.c_str());
                return -2;
            }
            // In the head, the other fields need only meet their definition; VOYAGE_NO must also
            // pass the character check.
            if (f.name != "VOYAGE_NO") return 0;
            std::string trimmed = Trimmed(value);
            int rtn = alnumCheck(trimmed.data(), static_cast<int>(trimmed.size()));
            if (rtn >= 0) return 0;
            errText = Format("转关单头格式错误：字段%s=[%s],该字段只能包含字母、数字、_,rtn=[%d]",
                             name.c_str(), trimmed.c_str(), rtn);
            return -2;
        });
}

int trnListCheck(const CheckContext& ctx, std::string_view rest, int n, std::string& errText) {
    // The end of the line between records is the normal end, told apart from a fault by the
    // positive result.
    if (rest.empty()) return 1;
    std::string_view record;
    if (CutListRecord(rest, n, kDataListTag, kTrnListLength, kListTexts, errText, record) < 0) return -1;
    // both fields of the record are identifiers
    return ForEachField(record, trnListFields, [&](const FieldDef& f, std::string_view value) {
        std::string name(f.name);
        if (fieldCheck(f, value) < 0) {
            errText = Format("第[%d]条转关单表体格式错误：字段[%s]或其之前的数据与定义不符", n, name.c_str());
            return -2;
        }
        std::string trimmed = Trimmed(value);
        int rtn = alnumCheck(trimmed.data(), static_cast<int>(trimmed.size()));
        if (rtn >= 0) return 0;
        errText = Format("第[%d]条转关单头格式错误：字段%s=[%s],该字段只能包含字母、数字、_,rtn=[%d]", n,
                         name.c_str(), trimmed.c_str(), rtn);
        return -2;
    });
}

}  // namespace upload
