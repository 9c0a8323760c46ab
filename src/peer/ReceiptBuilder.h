#pragma once
// What the data-centre stand-in answers a station's message with: its judgement of the message
// (signature and line) and the receipts that carry it back, each a message with the header layout the
// station's receive side reads.
//
// A receipt body is "00000008RCPTHEAD", the 8-digit length of the data, then the data: the key numbers
// of the line at the places the station's check log reads them, then the outcome:
//   ENT  VOYAGE_NO(32) BILL_NO(32)            MFT  SHIP_ID(15) VOYAGE_NO(32)
//   TRN  VOYAGE_NO(32) PRE_TRN_ID(8)          COP  TRADE_CODE(10) DECL_CODE(10)
// then the receipt type (6), the time YYYYMMDDhhmmss (14), the result code ("0" accepted, "1"
// rejected) and the result text (GBK, at most 200 bytes).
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
// over the text from offset 322 against `stationCertificate` (PEM or DER), and a line the validator of
// its type accepts.
Judgement JudgeMessage(std::string_view message, std::string_view stationCertificate);
// The same against the station's key parsed once (an empty key verifies nothing).
Judgement JudgeMessage(std::string_view message, const transport::VerifyKey& stationKey);

// The receipt types for a judgement: 201 for an accepted message, and for declarations, transfers and
// entrustment filings 301 besides; 901 for a rejected one. Empty for an unknown family.
std::vector<std::string> ReceiptTypes(const Judgement& judgement);

// The receipt body of `type` for the station's message.
std::string ReceiptBody(std::string_view message, const Judgement& judgement, std::string_view type,
                        std::string_view timeStamp);

// A receipt message without its signature: the header (file name, 51 A, 200 spaces, MSGHEAD block with
// `type`, `senderId`, the minute of `timeStamp`) and the body. The signed part starts at offset 322.
std::string ReceiptMessage(const Judgement& judgement, std::string_view type, std::string_view senderId,
                           std::string_view timeStamp, std::string_view body);

// Puts a signature text over the start of the signature field (at most 200 characters).
void PlaceSignature(std::string& message, std::string_view signature);

}  // namespace peer
