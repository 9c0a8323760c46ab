#pragma once
// Received messages as the data centre sends them: the 402-character header, signed as the memory
// transport checks it ("GOOD:" and the length of the signed text), then the receipt body.
#include <string>

#include "download/ReceivedMessage.h"

namespace receipt_test {

inline std::string Padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// `signature`: "" signs the message; anything else stands in the field as given.
inline std::string Message(const std::string& type, const std::string& body,
                           const char* signature = nullptr) {
    std::string block = "00000007MSGHEAD00000057" + type + "000000000000DC0001" + std::string(18, ' ') +
                        "202605060930" + "111" + body;
    std::string sig = signature ? signature : "GOOD:" + std::to_string(block.size());
    return "1.10000" + Padded("RECEIPT", 64) + std::string(51, 'A') + Padded(sig, 200) + block;
}

// A body of the shape the data centre writes: a 16-character tag and an 8-digit length, then data.
inline std::string Body(const std::string& data) {
    char len[16];
    std::snprintf(len, sizeof len, "%08zu", data.size());
    return "00000008RCPTHEAD" + std::string(len) + data;
}

}  // namespace receipt_test
