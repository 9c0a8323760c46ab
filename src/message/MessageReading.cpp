#include "message/MessageReading.h"

#include "message/Header.h"
#include "message/TextItems.h"

namespace message {

HeadCopy ReadHeadCopy(std::string_view message) {
    HeadCopy head{std::string(FieldText(message, HeadField::Version)),
                  std::string(FieldText(message, HeadField::Reserved)),
                  std::string(FieldText(message, HeadField::FileName)),
                  std::string(FieldText(message, HeadField::Filler)),
                  std::string(FieldText(message, HeadField::Signature))};
    TrimRight(head.signature);
    return head;
}

bool ReadMessageBlocks(std::string_view message, std::size_t from, BlockData& out) {
    std::string_view rest = from < message.size() ? message.substr(from) : std::string_view();
    int nameLength = ReadLengthItem(rest);
    std::size_t at = from + kLengthItemWidth;
    if (nameLength < 0 || at + static_cast<std::size_t>(nameLength) > message.size()) return false;
    at += static_cast<std::size_t>(nameLength) + kLengthItemWidth;
    out.messageType = BlockFieldText(message, at, HeadField::MessageType);
    out.senderId = BlockFieldText(message, at, HeadField::SenderId);
    out.secondId = BlockFieldText(message, at, HeadField::Spare);
    out.dateTime = BlockFieldText(message, at, HeadField::Time);
    out.trailer = BlockFieldText(message, at, HeadField::Trailer);
    out.bodyFrom = at + kBlockDataLength;
    return true;
}

}  // namespace message
