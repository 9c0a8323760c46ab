/*
 * Validates a line as one header block followed by list records up to its end. mftCheck runs
 * mftHeadCheck, then hands the remainder to mftListCheck until nothing is left, stopping at the
 * first rejected part. Both cut a record out by its frame first and then run the field table over
 * it, because fields are found by position and mean nothing in a record of the wrong length.
 */
#include "upload/ManifestValidator.h"

#include "platform/StringFormat.h"
#include "upload/FieldChecks.h"
#include "upload/FieldTables.h"
#include "upload/LineItems.h"
#include "upload/RecordFrame.h"

namespace upload {
namespace {

// The 201 is 16 bytes of tag, 8 of length item and 177 of record. The numbers are literal text, so
// a change of kMftHeadLength has to be carried over here by hand.
constexpr HeadFrameTexts kHeadTexts{
    "舱单表头格式错误：输入数据长度不足",
    "舱单表头格式错误：表头标志错误",
    "舱单表头格式错误：表头数据长度不足201(=177+24)",
    "舱单表头格式错误：表头长度字段错误(应为00000177)",
    "舱单表头格式错误：输入数据长度不足201(=177+24)",
};

constexpr ListFrameTexts kListTexts{
    "第[%d]条舱单表体格式错误：输入数据长度不足",
    "第[%d]条舱单表体格式错误：表体标志错误",
    "第[%d]条舱单表体格式错误：表体长度错误",
};

constexpr std::size_t kHeadBlockSpan = kDataHeadTag.size() + kLengthItemWidth + kMftHeadLength;

}  // namespace

int mftCheck(const CheckContext& ctx, std::string_view line, std::string& errText) {
    // The result tells the block, not the kind of fault: a header field fault (-2) comes out as
    // -1, a structural list fault (-1) as -2.
    if (mftHeadCheck(ctx, line, errText) < 0) return -1;
    std::size_t pos = kHeadBlockSpan;
    for (int n = 1;; ++n) {
        // A line with only a header is accepted: the first call gets an empty rest and returns 1.
        int r = mftListCheck(ctx, line.substr(pos), n, errText);
        if (r < 0) return -2;
        if (r > 0) return 0;
        // The span must match what CutListRecord took for the same n, or the next record would be
        // cut at the wrong place.
        pos += ListRecordSpan(n, kDataListTag, kMftListLength);
    }
}

int mftHeadCheck(const CheckContext& ctx, std::string_view line, std::string& errText) {
    int length = 0;
    if (CutHeadRecord(line, kDataHeadTag, {kMftHeadLength}, kHeadTexts, errText, length) < 0) return -1;
    std::string_view record = line.substr(kDataHeadTag.size() + kLengthItemWidth, length);
    return ForEachField(record, mftHeadFields, [&](const FieldDef& f, std::string_view value) {
        // the name only for a message: every field of every line passes here
        const int nameSize = static_cast<int>(f.name.size());
        // Runs before the name test below, so the character check sees only values that passed
        // their definition.
        if (fieldCheck(f, value) < 0) {
            errText = Format("舱单表头格式错误：字段[%.*s]或其之前的数据与定义不符", nameSize, f.name.data());
            return -2;
        }
        if (f.name == "VOYAGE_NO") {
            // Trailing blanks are padding and are cut before the test for letters, digits and
            // underscore.
            std::string trimmed = Trimmed(value);
            LogCheck(ctx, "%.*s=[%s]", nameSize, f.name.data(), trimmed.c_str());
            if (int rtn = alnumCheck(trimmed.data(), static_cast<int>(trimmed.size())); rtn < 0) {
                errText = Format("舱单表头格式错误：字段%.*s＝[%s]，该字段只能包含字母、数字、_,rtn=[%d]",
                                 nameSize, f.name.data(), trimmed.c_str(), rtn);
                return -2;
            }
        }
        return 0;
    });
}

int mftListCheck(const CheckContext& ctx, std::string_view rest, int n, std::string& errText) {
    if (rest.empty()) {
        // n is the record that was looked for and not found, so n - 1 were read.
        LogCheck(ctx, "当前总运单下总共有 %d 条分运单", n - 1);
        return 1;
    }
    std::string_view record;
    if (CutListRecord(rest, n, kDataListTag, kMftListLength, kListTexts, errText, record) < 0) return -1;
    return ForEachField(record, mftListFields, [&](const FieldDef& f, std::string_view value) {
        const int nameSize = static_cast<int>(f.name.size());
        if (fieldCheck(f, value) < 0) {
            errText = Format("第[%d]条舱单表体格式错误：字段[%.*s]或其之前的数据与定义不符", n, nameSize,
                             f.name.data());
            return -2;
        }
        // Both numbers get the character check, but only BILL_NO is logged for a list record.
        if (f.name == "VOYAGE_NO" || f.name == "BILL_NO") {
            std::string trimmed = Trimmed(value);
            if (f.name == "BILL_NO") LogCheck(ctx, "%.*s=[%s]", nameSize, f.name.data(), trimmed.c_str());
            if (int rtn = alnumCheck(trimmed.data(), static_cast<int>(trimmed.size())); rtn < 0) {
                errText =
                    Format("第[%d]条舱单表体格式错误：字段%.*s=[%s],该字段只能包含字母、数字、_,rtn=[%d]", n,
                           nameSize, f.name.data(), trimmed.c_str(), rtn);
                return -2;
            }
        }
        return 0;
    });
}

}  // namespace upload
