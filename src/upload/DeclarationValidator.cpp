/*
 * Walks a declaration line from left to right: entCheck has the header cut and checked, then moves
 * a position over the goods lines, one record a turn, until nothing is left. The header pass hands
 * on two results: longForm fixes where the first goods line starts, and currency is what the goods
 * lines are compared with, so entHeadCheck must succeed before entListCheck runs. entCheck folds
 * the finer codes of both, a header fault to -1 and a goods line fault to -2; the detail stays in
 * errText.
 */
#include "upload/DeclarationValidator.h"

#include "platform/StringFormat.h"
#include "upload/FieldChecks.h"
#include "upload/FieldTables.h"
#include "upload/LineItems.h"
#include "upload/RecordFrame.h"

namespace upload {
namespace {

constexpr HeadFrameTexts kHeadTexts{
    "报关单表头格式错误：输入数据长度不足", "报关单表头格式错误：表头标志错误",
    "报关单表头格式错误：输入数据长度不足", "报关单表头格式错误：表头长度错误",
    "报关单表头格式错误：输入数据长度不足",
};

constexpr ListFrameTexts kListTexts{
    "第[%d]条报关单表体格式错误：输入数据长度不足",
    "第[%d]条报关单表体格式错误：表体标志错误",
    "第[%d]条报关单表体格式错误：表体长度错误",
};

constexpr std::size_t kHeadRecordStart = kDataHeadTag.size() + kLengthItemWidth;
// FieldOffset gives -1 for a name it does not find, which would point one character before the
// record; the static_assert on ENTRY_TYPE in FieldTables.h stops that at compile time.
constexpr std::size_t kEntryTypePos = kHeadRecordStart + FieldOffset(entHeadFields, "ENTRY_TYPE");

bool IsIdentifier(std::string_view name) {
    return name == "VOYAGE_NO" || name == "BILL_NO";
}

// A class A declaration (ENTRY_TYPE 1) that is followed by a list tag.
bool ClassAWithList(std::string_view line, int length) {
    std::size_t headEnd = kHeadRecordStart + static_cast<std::size_t>(length);
    // The size test comes first: with the short form, a line of up to 488 characters (448 + 40)
    // ends here, before the entry type is indexed or the tail is cut.
    return line.size() > static_cast<std::size_t>(length) + 40 && line[kEntryTypePos] == '1' &&
           StartsWithTag(line.substr(headEnd), kDataListTag);
}

}  // namespace

int entCheck(const CheckContext& ctx, std::string_view line, std::string& errText) {
    std::string currency;
    bool longForm = false;
    if (entHeadCheck(ctx, line, errText, currency, longForm) < 0) return -1;
    std::size_t pos = kHeadRecordStart + (longForm ? kEntLongHeadLength : kEntShortHeadLength);
    for (int n = 1;; ++n) {
        // When pos equals the line's size, substr gives an empty view, entListCheck answers 1 and
        // the loop ends. A header with nothing behind it is accepted this way.
        int r = entListCheck(ctx, line.substr(pos), n, errText, currency);
        if (r < 0) return -2;
        if (r > 0) return 0;
        pos += ListRecordSpan(n, kDataListTag, kEntListLength);
    }
}

int entHeadCheck(const CheckContext& ctx, std::string_view line, std::string& errText, std::string& currency,
                 bool& longForm) {
    int length = 0;
    if (CutHeadRecord(line, kDataHeadTag, {kEntShortHeadLength, kEntLongHeadLength}, kHeadTexts, errText,
                      length) < 0)
        return -1;
    longForm = length == kEntLongHeadLength;
    if (ClassAWithList(line, length)) {
        errText = "报关单格式错误：A类单据应该没有表体！";
        return -3;
    }
    LogTransport(ctx, "上载数据：[%.*s]", static_cast<int>(line.size()), line.data());

    FieldTable fields(entHeadFields);
    // A 448-character record has no DECL_CODE and DECL_NAME, so their rows must not be walked.
    if (!longForm) fields = fields.first(kEntShortHeadFieldCount);
    // Kept across fields: I_E_FLAG (row 5) sets it before SEND_COUNTRY (row 12) reads it, so the
    // table order matters.
    std::string direction;
    auto checkField = [&](const FieldDef& f, std::string_view value) {
        std::string name(f.name);
        // In a fixed-width record a missing character shifts all that follows, so the field that
        // fails may not be the one at fault; the message therefore points at the data before it
        // too.
        if (fieldCheck(f, value) < 0) {
            errText = Format("报关单表头格式错误：字段[%s]及其之前的数据与定义不符", name.c_str());
            return -2;
        }
        if (IsIdentifier(f.name)) {
            // alnumCheck refuses spaces, so the padding up to the field's width has to go first.
            std::string trimmed = Trimmed(value);
            if (int rtn = alnumCheck(trimmed.data(), static_cast<int>(trimmed.size())); rtn < 0) {
                errText = Format("报关单表头格式错误：字段%s=[%s]只能包含字母、数字、_,rtn=[%d]",
                                 name.c_str(), trimmed.c_str(), rtn);
                return -2;
            }
        } else if (f.name == "I_E_FLAG") {
            direction = Trimmed(value);
        } else if (f.name == "SEND_COUNTRY") {
            // an export must say where it goes; for imports the field stays optional
            if ((direction == "E" || direction == "e") && blankCheck(value.data(), f.length) < 0) {
                errText = Format("报关单表头格式错误：字段[%s]不能为空", name.c_str());
                return -2;
            }
        } else if (f.name == "CURR_CODE") {
            currency = Trimmed(value);
        }
        return 0;
    };
    return ForEachField(line.substr(kHeadRecordStart, length), fields, checkField);
}

int entListCheck(const CheckContext& ctx, std::string_view rest, int n, std::string& errText,
                 std::string_view currency) {
    if (rest.empty()) return 1;
    std::string_view record;
    if (CutListRecord(rest, n, kDataListTag, kEntListLength, kListTexts, errText, record) < 0) return -1;
    return ForEachField(record, entListFields, [&](const FieldDef& f, std::string_view value) {
        std::string name(f.name);
        if (fieldCheck(f, value) < 0) {
            errText = Format("第[%d]条报关单表体格式错误：字段[%s]或其之前的数据与定义不符", n, name.c_str());
            return -2;
        }
        if (IsIdentifier(f.name)) {
            std::string trimmed = Trimmed(value);
            if (int rtn = alnumCheck(trimmed.data(), static_cast<int>(trimmed.size())); rtn < 0) {
                errText =
                    Format("第[%d]条报关单表体格式错误：字段%s=[%s],该字段只能包含字母、数字、_,rtn=[%d]", n,
                           name.c_str(), trimmed.c_str(), rtn);
                return -2;
            }
        } else if (f.name == "CURR_CODE") {
            std::string trimmed = Trimmed(value);
            // Compared as text, case included: USD in the header and usd in a goods line differ.
            if (trimmed != currency) {
                errText = Format("第[%d]条报关单表体币制与表头不一致：表头币制＝[%s],表体币制＝[%s]", n,
                                 std::string(currency).c_str(), trimmed.c_str());
                return -2;
            }
        }
        return 0;
    });
}

}  // namespace upload
