#pragma once
// The four message types of the flat files, each known by its file extension, with the code the
// message header carries and the validator its lines pass.
#include <span>
#include <string>
#include <string_view>

#include "upload/CheckContext.h"

namespace upload {

// A validator of one data line: 0 accepted, negative rejected with the reason in `errText`.
using LineValidator = int (*)(const CheckContext& ctx, std::string_view line, std::string& errText);

struct MessageType {
    std::string_view key;     // "mft": the extension, and the name on the command line
    std::string_view mask;    // "*.mft": what the upload directory is searched with
    std::string_view marker;  // ".MFT": what an upper-cased file name contains
    std::string_view code;    // "MFT101": the message type code of the header
    std::string_view term;    // "舱单": the word used in messages
    LineValidator check;
};

// The four types in the order the upload directory is searched: manifest, declaration, transfer
// declaration, entrustment filing.
std::span<const MessageType> MessageTypes();

// The type named `key` ("mft", "ENT", ...; without case), or nullptr.
const MessageType* FindMessageType(std::string_view key);

// The type of a file by its extension (without case), or nullptr when it has none of the four.
const MessageType* MessageTypeOfFile(std::string_view path);

}  // namespace upload
