#include "download/ReceivedMessage.h"

#include "log/HVLog.h"
#include "message/Header.h"
#include "upload/LineItems.h"

namespace download {
namespace {

using message::HeadField;

}  // namespace

std::string_view ReceivedMessage::Body() const {
    std::string_view text = Text();
    return position >= text.size() ? std::string_view() : text.substr(position);
}

int GetMessageHead(ReceivedMessage& m, std::string_view signType, transport::Transport& transport) {
    std::string_view text = m.Text();
    m.version = message::FieldText(text, HeadField::Version);
    m.reserved = message::FieldText(text, HeadField::Reserved);
    m.fileName = message::FieldText(text, HeadField::FileName);
    m.filler = message::FieldText(text, HeadField::Filler);
    m.signature = message::FieldText(text, HeadField::Signature);
    m.position = message::kSignedFrom;
    upload::trimRight(m.signature);
    // Only an explicit "0" turns the check off; any other value verifies.
    if (signType == "0") return 0;
    if (m.signature.empty()) {
        HVLog(transport::kExpLogModule, "ERR: 签名长度为0");
        return kHeadNoSignature;
    }
    int r = transport.ExpVerifySign(m.signature, message::SignedPart(text));
    if (r < 0) {
        HVLog(transport::kExpLogModule, "ERR: 验签失败,ret=[%d].", r);
        return r;
    }
    return 0;
}

int ParseMessageBlocks(ReceivedMessage& m) {
    std::string_view text = m.Text();
    std::string_view rest = m.position < text.size() ? text.substr(m.position) : std::string_view();
    int nameLength = upload::ReadLengthItem(rest);
    std::size_t at = m.position + upload::kLengthItemWidth;
    if (nameLength < 0 || at + static_cast<std::size_t>(nameLength) > text.size())
        return kBlocksOutsideMessage;
    at += static_cast<std::size_t>(nameLength) + upload::kLengthItemWidth;  // the block's length: not used
    m.messageType = message::BlockFieldText(text, at, HeadField::MessageType);
    m.senderId = message::BlockFieldText(text, at, HeadField::SenderId);
    m.secondId = message::BlockFieldText(text, at, HeadField::Spare);
    m.dateTime = message::BlockFieldText(text, at, HeadField::Time);
    m.trailer = message::BlockFieldText(text, at, HeadField::Trailer);
    m.position = at + message::kBlockDataLength;
    return 0;
}

}  // namespace download
