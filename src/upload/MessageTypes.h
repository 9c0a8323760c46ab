#pragma once
// The message types of message/MessageTypes.h as the send side uses them: each with the validator its
// lines pass and the first record of its lines.
#include <span>
#include <string>
#include <string_view>

#include "message/MessageTypes.h"
#include "upload/CheckContext.h"
#include "upload/FieldDef.h"

namespace upload {

// A validator of one data line: 0 accepted, negative rejected with the reason in `errText`.
using LineValidator = int (*)(const CheckContext& ctx, std::string_view line, std::string& errText);

struct MessageType : message::MessageType {
    LineValidator check;
    std::string_view firstTag;  // the tag of the line's first block
    FieldTable firstRecord;     // the fields of its first record (the long form for declarations)
};

// The types of message::MessageTypes(), in its order.
std::span<const MessageType> MessageTypes();

// The type named `key` ("mft", "ENT", ...; without case), or nullptr.
const MessageType* FindMessageType(std::string_view key);

// The type of a file by its extension (without case), or nullptr when it has none of the four.
const MessageType* MessageTypeOfFile(std::string_view path);

}  // namespace upload
