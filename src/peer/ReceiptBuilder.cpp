#include "peer/ReceiptBuilder.h"

#include <algorithm>

#include "platform/StringFormat.h"
#include "transport/Signature.h"
#include "upload/CheckContext.h"
#include "upload/FieldTables.h"
#include "upload/LineItems.h"
#include "upload/MessageHead.h"
#include "upload/MessageTypes.h"

namespace peer {
namespace {

using upload::MessageHead;

std::string Field(std::string_view text, std::size_t offset, std::size_t length) {
    std::string out = offset < text.size() ? std::string(text.substr(offset, length)) : std::string();
    out.resize(length, ' ');
    return out;
}

// Where a field of the line's first record starts: the record follows its tag and length item.
std::string LineField(std::string_view line, std::string_view tag, upload::FieldTable table,
                      std::string_view name, std::size_t length) {
    int offset = upload::FieldOffset(table, name);
    return Field(line, tag.size() + upload::kLengthItemWidth + static_cast<std::size_t>(std::max(offset, 0)),
                 length);
}

std::string KeyNumbers(std::string_view family, std::string_view line) {
    using namespace upload;
    if (family == "ENT")
        return LineField(line, kDataHeadTag, entHeadFields, "VOYAGE_NO", 32) +
               LineField(line, kDataHeadTag, entHeadFields, "BILL_NO", 32);
    if (family == "MFT")
        return LineField(line, kDataHeadTag, mftHeadFields, "SHIP_ID", 15) +
               LineField(line, kDataHeadTag, mftHeadFields, "VOYAGE_NO", 32);
    if (family == "TRN")
        return LineField(line, kDataHeadTag, trnHeadFields, "VOYAGE_NO", 32) +
               LineField(line, kDataHeadTag, trnHeadFields, "PRE_TRN_ID", 8);
    return LineField(line, kProtocolDataTag, copFields, "TRADE_CODE", 10) +
           LineField(line, kProtocolDataTag, copFields, "DECL_CODE", 10);
}

// The first `max` bytes of a GBK text, never cutting a character in two.
std::string CutGbk(std::string_view text, std::size_t max) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t width = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
        if (i + width > max) break;
        i += width;
    }
    return std::string(text.substr(0, std::min(i, text.size())));
}

}  // namespace

Judgement JudgeMessage(std::string_view message, std::string_view stationCertificate) {
    Judgement j;
    std::string_view text = message.substr(0, message.find('\0'));
    j.fileName = Field(text, MessageHead::kFileName.offset, MessageHead::kFileName.length);
    std::string code(upload::HeadField(text, MessageHead::kMessageType));
    for (const upload::MessageType& t : upload::MessageTypes())
        if (t.code == code) j.family = code.substr(0, 3);
    if (j.family.empty() || text.size() < MessageHead::kLength) {
        j.reason = "报文类型[" + code + "]无法识别";
        return j;
    }
    std::string signature(upload::HeadField(text, MessageHead::kSignature));
    upload::trimRight(signature);
    std::optional<std::string> der = transport::Base64Decode(signature);
    std::string why;
    if (signature.empty() || !der ||
        transport::VerifyWithCertificate(stationCertificate, text.substr(MessageHead::kSignedFrom), *der,
                                         why) != transport::kVerifyOk) {
        j.reason = "签名验证失败";
        return j;
    }
    const upload::MessageType* type = upload::FindMessageType(j.family);
    std::string errText;
    upload::CheckContext quiet{"peer", false};
    if (type->check(quiet, text.substr(MessageHead::kLength), errText) < 0) {
        j.reason = "数据检查失败：" + errText;
        return j;
    }
    j.accepted = true;
    return j;
}

std::vector<std::string> ReceiptTypes(const Judgement& j) {
    if (j.family.empty()) return {};
    if (!j.accepted) return {j.family + "901"};
    if (j.family == "MFT") return {"MFT201"};
    return {j.family + "201", j.family + "301"};
}

std::string ReceiptBody(std::string_view message, const Judgement& j, std::string_view type,
                        std::string_view timeStamp) {
    std::string_view text = message.substr(0, message.find('\0'));
    std::string_view line =
        text.size() > MessageHead::kLength ? text.substr(MessageHead::kLength) : std::string_view();
    std::string result =
        j.accepted ? (type.substr(3) == "301" ? "审核通过" : "接收成功") : "退单：" + j.reason;
    std::string data = KeyNumbers(j.family, line) + std::string(type) + std::string(timeStamp) +
                       (j.accepted ? "0" : "1") + CutGbk(result, 200);
    return "00000008RCPTHEAD" + Format("%08zu", data.size()) + data;
}

std::string ReceiptMessage(const Judgement& j, std::string_view type, std::string_view senderId,
                           std::string_view timeStamp, std::string_view body) {
    std::string m;
    m.reserve(MessageHead::kLength + body.size());
    m += "1.10000";
    m += Field(j.fileName, 0, MessageHead::kFileName.length);
    m.append(MessageHead::kFiller.length, 'A');
    m.append(MessageHead::kSignature.length, ' ');
    m += "00000007MSGHEAD00000057";
    m += Field(type, 0, 6);
    m += Field(senderId, 0, MessageHead::kSenderId.length);
    m.append(MessageHead::kSpare.length, ' ');
    m += Field(timeStamp, 0, 12);
    m += "111";
    m += body;
    return m;
}

void PlaceSignature(std::string& message, std::string_view signature) {
    std::size_t n = std::min(signature.size(), MessageHead::kSignature.length);
    message.replace(MessageHead::kSignature.offset, n, signature.substr(0, n));
}

}  // namespace peer
