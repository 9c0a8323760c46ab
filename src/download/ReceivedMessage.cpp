/*
 * Splits a received message in two steps that share `position`: GetMessageHead copies the header
 * fields and checks the signature, then ParseMessageBlocks reads on from there and moves
 * `position` to the receipt body. They must run in that order, since Body returns whatever lies
 * behind the current position.
 */
#include "download/ReceivedMessage.h"

#include "log/HVLog.h"
#include "message/Header.h"
#include "message/MessageReading.h"

namespace download {

std::string_view ReceivedMessage::Body() const {
    std::string_view text = Text();
    // GetMessageHead sets `position` to 322 however short the text is, and substr throws for a
    // start past the end: a 100-byte text gives an empty body here.
    return position >= text.size() ? std::string_view() : text.substr(position);
}

int GetMessageHead(ReceivedMessage& m, std::string_view signType, transport::Transport& transport) {
    std::string_view text = m.Text();
    message::HeadCopy head = message::ReadHeadCopy(text);
    m.version = std::move(head.version);
    m.reserved = std::move(head.reserved);
    m.fileName = std::move(head.fileName);
    m.filler = std::move(head.filler);
    m.signature = std::move(head.signature);
    m.position = message::kSignedFrom;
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
    message::BlockData block;
    // On failure no field is assigned and `position` stays put.
    if (!message::ReadMessageBlocks(m.Text(), m.position, block)) return kBlocksOutsideMessage;
    m.messageType = std::move(block.messageType);
    m.senderId = std::move(block.senderId);
    m.secondId = std::move(block.secondId);
    m.dateTime = std::move(block.dateTime);
    m.trailer = std::move(block.trailer);
    m.position = block.bodyFrom;
    return 0;
}

}  // namespace download
