/*
 * Holds the tables of message types and receipt kinds and the lookups over them. A type is found
 * by its key, its code or a marker inside a file name; FindReceipt splits a receipt code into a
 * type and a receipt number and joins both tables. The tables are constant and live as long as the
 * process, so returned pointers and spans stay valid.
 */
#include "message/MessageTypes.h"

namespace message {
namespace {

// Each number listed here needs a row in kKinds, or FindReceipt would pair the type with a null
// kind.
constexpr std::string_view kAllReceipts[] = {"201", "301", "901"};
constexpr std::string_view kNoAudit[] = {"201", "901"};  // manifests are not audited

constexpr ReceiptKeyField kMftKeys[] = {{"SHIP_ID", 15, ""}, {"VOYAGE_NO", 32, "总单号"}};
constexpr ReceiptKeyField kEntKeys[] = {{"VOYAGE_NO", 32, "总单号"}, {"BILL_NO", 32, "分单号"}};
constexpr ReceiptKeyField kTrnKeys[] = {{"VOYAGE_NO", 32, "总单号"}, {"PRE_TRN_ID", 8, ""}};
constexpr ReceiptKeyField kCopKeys[] = {{"TRADE_CODE", 10, "快件运营单位代码"},
                                        {"DECL_CODE", 10, "经营单位代码"}};

const MessageType kTypes[] = {
    {"mft",
     "*.mft",
     ".MFT",
     "MFT101",
     "舱单",
     {"MFT101", "---------- 发送舱单文件:%s -----------", nullptr, false, "舱单数据检查失败-错误原因：%s",
      "ERR: mft ChangeSign return = [%d]", true, "ExpSendData ret = [%d], 本票数据发送成功"},
     kNoAudit,
     kMftKeys},
    {"ent",
     "*.ent",
     ".ENT",
     "ENT101",
     "报关单",
     {"ENT101", "---------- 发送报关单文件:%s ----------", "----- 第[%d] 票报关单-----", false,
      "报关单数据检查失败-错误原因：%s", "ERR: ENT ChangeSign return = [%d]", true,
      "PutToMQ ret = [%d], 本票数据发送成功"},
     kAllReceipts,
     kEntKeys},
    {"trn",
     "*.trn",
     ".TRN",
     "TRN101",
     "转关单",
     {"TRN101", "---------- 发送转关单文件:%s -----------", "----- 第[%d] 票转关单-----", false,
      "转关单数据检查失败-错误原因：%s", "ERR: ENT ChangeSign return = [%d]", false,
      "PutToMQ ret = [%d], 本票数据发送成功"},
     kAllReceipts,
     kTrnKeys},
    {"cop",
     "*.cop",
     ".COP",
     "COP101",
     "委托备案",
     {"MFT101", "---------- 发送企业委托备案文件:%s ----------", "----- 第[%d] 票委托备案数据-----", true,
      "委托备案数据检查失败-错误原因：%s", "ERR: ENT ChangeSign return = [%d]", true,
      "PutToMQ ret = [%d], 本票数据发送成功"},
     kAllReceipts,
     kCopKeys},
};

// The order file names are searched for the types' markers: a name holding several gets the first.
constexpr std::string_view kMarkerOrder[] = {"ent", "mft", "trn", "cop"};

constexpr ReceiptKind kKinds[] = {
    {"201", "PTRCV", true, "接收成功"},
    {"301", "PTAUD", true, "审核通过"},
    {"901", "CTRCV", false, "退单："},
};

// Folds only A to Z, whatever the locale; other bytes must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::span<const MessageType> MessageTypes() {
    return kTypes;
}

std::span<const ReceiptKind> ReceiptKinds() {
    return kKinds;
}

const MessageType* FindMessageType(std::string_view key) {
    for (const MessageType& t : kTypes)
        if (EqualNoCase(t.key, key)) return &t;
    return nullptr;
}

// Unlike the key, the code is compared with case: MFT101 is found, mft101 is not.
const MessageType* FindMessageTypeByCode(std::string_view code) {
    for (const MessageType& t : kTypes)
        if (t.code == code) return &t;
    return nullptr;
}

// The markers are upper case, so the name must be too. A marker counts anywhere in the name, not
// only at its end: A.MFT.ENT is an ent, since ent is searched first.
const MessageType* MessageTypeOfMarkedName(std::string_view upperName) {
    for (std::string_view key : kMarkerOrder) {
        const MessageType* t = FindMessageType(key);
        // t needs no null check while each key of kMarkerOrder has a row in kTypes; keep the two
        // in step.
        if (upperName.find(t->marker) != std::string_view::npos) return t;
    }
    return nullptr;
}

const ReceiptKind* FindReceiptKind(std::string_view number) {
    for (const ReceiptKind& k : kKinds)
        if (k.number == number) return &k;
    return nullptr;
}

ReceiptOf FindReceipt(std::string_view receiptCode) {
    for (const MessageType& t : kTypes) {
        if (!receiptCode.starts_with(t.Family())) continue;
        // A family match alone is not enough: a remainder of 301 is listed for ent, trn and cop,
        // but the mft row has only 201 and 901, so there the search moves on to the next type.
        std::string_view number = receiptCode.substr(t.Family().size());
        for (std::string_view n : t.receipts)
            if (n == number) return {&t, FindReceiptKind(n)};
    }
    return {};
}

}  // namespace message
