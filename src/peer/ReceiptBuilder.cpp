/*
 * Judges a station message and builds the text of the receipts that answer it, without touching MQ
 * or the signing key. JudgeMessage produces a Judgement, ReceiptTypes turns it into receipt types,
 * and for each type ReceiptBody and then ReceiptMessage produce the unsigned receipt. The type
 * tables of message and upload decide which receipts exist and which line fields they repeat.
 * Header and body fields have fixed positions, so short input is padded rather than shortened.
 */
#include "peer/ReceiptBuilder.h"

#include <algorithm>

#include "log/HVLog.h"
#include "message/Header.h"
#include "message/MessageTypes.h"
#include "transport/Signature.h"
#include "upload/CheckContext.h"
#include "upload/LineItems.h"
#include "upload/MessageTypes.h"

namespace peer {
namespace {

using message::HeadField;
using message::Span;

// The result has exactly `length` bytes: with 10 bytes of text, offset 8 and length 4 give the
// last two bytes and two spaces, and an offset past the end gives spaces alone.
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

// The line's key fields for the head of the receipt's data, in the order the type lists them.
std::string KeyNumbers(const upload::MessageType& type, std::string_view line) {
    // Each key keeps its full width even when the line is too short, so what follows in the
    // receipt's data does not shift.
    std::string out;
    for (const message::ReceiptKeyField& f : type.receiptKeyFields)
        out += LineField(line, type.firstTag, type.firstRecord, f.lineField, f.length);
    return out;
}

// The kind whose result text a receipt carries: the kind numbered `number` when it answers such a
// judgement, else the first kind that does.
const message::ReceiptKind& KindAnswering(bool accepted, std::string_view number) {
    const message::ReceiptKind* kind = message::FindReceiptKind(number);
    if (kind && kind->answersAccepted == accepted) return *kind;
    for (const message::ReceiptKind& k : message::ReceiptKinds())
        if (k.answersAccepted == accepted) return k;
    return message::ReceiptKinds().front();
}

// The first `max` bytes of a GBK text, never cutting a character in two.
std::string CutGbk(std::string_view text, std::size_t max) {
    std::size_t i = 0;
    while (i < text.size()) {
        // A GBK lead byte is 0x81 or higher and takes a second byte with it. With max 200 and 199
        // bytes accepted, a two-byte character would end at 201, so the cut falls at 199.
        std::size_t width = static_cast<unsigned char>(text[i]) >= 0x81 ? 2 : 1;
        if (i + width > max) break;
        i += width;
    }
    // A lead byte at the very end of the text carries i one past the size, hence the min.
    return std::string(text.substr(0, std::min(i, text.size())));
}

}  // namespace

Judgement JudgeMessage(std::string_view received, std::string_view stationCertificate) {
    transport::VerifyKey key;
    std::string why;
    key.Load(stationCertificate, why);
    return JudgeMessage(received, key);
}

Judgement JudgeMessage(std::string_view received, const transport::VerifyKey& stationKey) {
    Judgement j;
    // Anything from the first NUL on is ignored; without a NUL, find returns npos and the whole
    // message is used.
    std::string_view text = received.substr(0, received.find('\0'));
    // Filled in before any check, because receipts for rejected messages and the log line need the
    // name too.
    j.fileName = Field(text, Span(HeadField::FileName).offset, Span(HeadField::FileName).length);
    std::string code(message::FieldText(text, HeadField::MessageType));
    if (const message::MessageType* known = message::FindMessageTypeByCode(code))
        j.family = std::string(known->Family());
    // The two cases end differently: an unknown type leaves `family` empty and gets no receipt,
    // while a known type with a truncated header keeps its family and can be answered with a
    // rejection.
    if (j.family.empty() || text.size() < message::kHeadLength) {
        j.reason = "报文类型[" + code + "]无法识别";
        return j;
    }
    std::string signature(message::FieldText(text, HeadField::Signature));
    upload::trimRight(signature);
    std::optional<std::string> der = transport::Base64Decode(signature);
    std::string why;
    // The order matters: `*der` may be read only after the test that decoding succeeded.
    if (signature.empty() || !der ||
        stationKey.Verify(message::SignedPart(text), *der, why) != transport::kVerifyOk) {
        j.reason = "签名验证失败";
        return j;
    }
    const upload::MessageType* type = upload::FindMessageType(j.family);
    std::string errText;
    upload::CheckContext quiet{"peer", false};
    // The validator sees the line without the header. A negative result rejects the message, and
    // its error text goes into the reason the station receives.
    if (type->check(quiet, text.substr(message::kHeadLength), errText) < 0) {
        j.reason = "数据检查失败：" + errText;
        return j;
    }
    j.accepted = true;
    return j;
}

std::vector<std::string> ReceiptTypes(const Judgement& j) {
    const message::MessageType* type = j.family.empty() ? nullptr : message::FindMessageType(j.family);
    if (!type) return {};
    std::vector<std::string> out;
    // Keeps the table's order: an accepted ENT message yields ENT201 and then ENT301.
    for (std::string_view number : type->receipts)
        if (message::FindReceiptKind(number)->answersAccepted == j.accepted)
            out.push_back(j.family + std::string(number));
    return out;
}

std::string ReceiptBody(std::string_view received, const Judgement& j, std::string_view type,
                        std::string_view timeStamp) {
    std::string_view text = received.substr(0, received.find('\0'));
    std::string_view line =
        text.size() > message::kHeadLength ? text.substr(message::kHeadLength) : std::string_view();
    // The number follows the three-letter family, so ENT201 gives 201. The min keeps substr from
    // throwing on a shorter type.
    std::string result(KindAnswering(j.accepted, type.substr(std::min<std::size_t>(3, type.size()))).result);
    if (!j.accepted) result += j.reason;
    const upload::MessageType* lineType = upload::FindMessageType(j.family);
    // The 200-byte cut applies to the result text alone, so a long rejection reason loses its end
    // while the fields before it stay whole.
    std::string data = (lineType ? KeyNumbers(*lineType, line) : std::string()) + std::string(type) +
                       std::string(timeStamp) + (j.accepted ? "0" : "1") + CutGbk(result, 200);
    // Counts bytes, not characters: without key fields and with a full text, 6 + 14 + 1 + 200
    // gives 00000221.
    return std::string(message::kReceiptBodyTag) + Format("%08zu", data.size()) + data;
}

std::string ReceiptMessage(const Judgement& j, std::string_view type, std::string_view senderId,
                           std::string_view timeStamp, std::string_view body) {
    // The signature is added later by DataCentre::HandleOne, which signs this finished text; the
    // header and body must therefore be complete here.
    std::string m = message::LayOutHead({j.fileName, type, senderId, timeStamp});
    m += body;
    return m;
}

}  // namespace peer
