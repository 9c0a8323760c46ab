#pragma once
// What the data-centre stand-in answers a station's message with: its judgement of the message
// (signature and line) and the receipts that carry it back, each a message with the header layout the
// station's receive side reads.
//
// A receipt body is message::kReceiptBodyTag, the 8-digit length of the data, then the data: the key
// fields of the line that the type's receiptKeyFields name (message/MessageTypes.h), where the
// station's check log reads them, then the receipt type (6), the time YYYYMMDDhhmmss (14), the result
// code ("0" accepted, "1" rejected) and the result text of the receipt kind (GBK, at most 200 bytes).
#include <string>
#include <string_view>
#include <vector>

#include "transport/Signature.h"

namespace peer {

// The judgement of one station message.
struct Judgement {
    std::string family;    // "MFT", "ENT", "TRN", "COP"; empty when the header names no known type
    std::string fileName;  // the header's file-name field (64 characters)
    bool accepted = false;
    std::string reason;  // why it was rejected
};

// Judges a message: a known type in its header, a signature (trailing spaces removed) that verifies
// over the signed part (message::SignedPart, from offset 322) against `stationCertificate` (PEM or
// DER), and a line the validator of its type accepts.
Judgement JudgeMessage(std::string_view received, std::string_view stationCertificate);
// The same against the station's key parsed once (an empty key verifies nothing).
Judgement JudgeMessage(std::string_view received, const transport::VerifyKey& stationKey);

// The receipt types for a judgement: the receipt kinds of its type that answer an accepted message
// (201, and 301 for all but manifests) or a rejected one (901). Empty for an unknown family.
std::vector<std::string> ReceiptTypes(const Judgement& judgement);

// The receipt body of `type` for the station's message.
std::string ReceiptBody(std::string_view received, const Judgement& judgement, std::string_view type,
                        std::string_view timeStamp);

// A receipt message without its signature: the header of message::LayOutHead (the judgement's file
// name, `type`, `senderId`, the minute of `timeStamp`) and the body.
std::string ReceiptMessage(const Judgement& judgement, std::string_view type, std::string_view senderId,
                           std::string_view timeStamp, std::string_view body);

}  // namespace peer
