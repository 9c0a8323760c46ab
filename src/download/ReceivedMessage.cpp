#include "download/ReceivedMessage.h"

#include "log/HVLog.h"
#include "upload/LineItems.h"

namespace download {
namespace {

std::string Cut(std::string_view text, std::size_t offset, std::size_t length) {
    if (offset >= text.size()) return {};
    return std::string(text.substr(offset, length));
}

}  // namespace

std::string_view ReceivedMessage::Body() const {
    std::string_view text = Text();
    return position >= text.size() ? std::string_view() : text.substr(position);
}

int GetMessageHead(ReceivedMessage& m, std::string_view signType, transport::Transport& transport) {
    std::string_view text = m.Text();
    m.version = Cut(text, 0, 3);
    m.reserved = Cut(text, 3, 4);
    m.fileName = Cut(text, 7, 64);
    m.filler = Cut(text, 71, 51);
    m.signature = Cut(text, 122, 200);
    m.position = kSignedFrom;
    upload::trimRight(m.signature);
    if (signType != "1") return 0;
    if (m.signature.empty()) {
        HVLog(transport::kExpLogModule, "ERR: 签名长度为0");
        return kHeadNoSignature;
    }
    std::string_view data = text.size() > kSignedFrom ? text.substr(kSignedFrom) : std::string_view();
    int r = transport.ExpVerifySign(m.signature, data);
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
    m.messageType = Cut(text, at, 6);
    m.senderId = Cut(text, at + 6, 18);
    m.secondId = Cut(text, at + 24, 18);
    m.dateTime = Cut(text, at + 42, 12);
    m.trailer = Cut(text, at + 54, 3);
    m.position = at + 57;
    return 0;
}

}  // namespace download
