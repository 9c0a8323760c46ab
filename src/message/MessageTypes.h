#pragma once
// The four message types the station sends and the receipts that answer them: one row per type holds
// everything that differs between them outside the checks of their lines, so a new type is one row.
#include <span>
#include <string>
#include <string_view>

namespace message {

// What the send pass logs and sends with for a type ("%s", "%d": printf formats).
struct SendTexts {
    std::string_view profile;  // the transport profile: entrustment filings go with the manifest's
    const char* fileLine;      // "%s": the full path
    const char* ticketLine;    // "%d": the ticket number; none for manifests
    bool logsTicketText;       // the line's own text after the ticket line
    const char* rejected;      // result text, "%s": the validator's reason
    const char* signFailed;    // "%d": ChangeSign's result
    bool logsMessage;          // "待发送数据" before the put
    const char* sentLine;      // "%d": ExpSendData's result
};

// A field of the station's line that the data centre copies into the head of its receipts' data and
// that the check log shows of a receipt.
struct ReceiptKeyField {
    std::string_view lineField;  // the field of the line's first record: "VOYAGE_NO"
    std::size_t length;
    std::string_view label;  // its name in the check-log line; empty when the line does not show it
};

struct MessageType {
    std::string_view key;     // "mft": the extension, and the name on the command line
    std::string_view mask;    // "*.mft": what the upload directory is searched with
    std::string_view marker;  // ".MFT": what an upper-cased file name contains, the receipt name's end
    std::string_view code;    // "MFT101": the message type code of the header
    std::string_view term;    // "舱单": the word used in messages
    SendTexts send;
    std::span<const std::string_view> receipts;         // the receipt kinds answering it: "201", ...
    std::span<const ReceiptKeyField> receiptKeyFields;  // in their order in the receipt's data

    // "MFT": the first three characters of every code of the type, its receipts' too.
    std::string_view Family() const { return code.substr(0, 3); }
};

// A kind of receipt: its code is the family of the type it answers and this number ("ENT301").
struct ReceiptKind {
    std::string_view number;      // "201"
    std::string_view filePrefix;  // "PTRCV": the start of the receipt file's name
    bool answersAccepted;         // sent for an accepted message; otherwise for a rejected one
    std::string_view result;      // the data centre's result text, for a rejected message before the reason
};

// The four types in the order the upload directory is searched: manifest, declaration, transfer
// declaration, entrustment filing.
std::span<const MessageType> MessageTypes();

// The three receipt kinds: received (201), audited (301), refused (901).
std::span<const ReceiptKind> ReceiptKinds();

// The type whose key is `key` ("mft", "ENT", ...; without case), or nullptr.
const MessageType* FindMessageType(std::string_view key);

// The type whose header code is `code` exactly ("MFT101"), or nullptr.
const MessageType* FindMessageTypeByCode(std::string_view code);

// The type of an upper-cased file name: the first of ".ENT", ".MFT", ".TRN", ".COP" found anywhere in
// it, in that order (so "X.ENTRY.MFT" is a declaration); nullptr when it holds none.
const MessageType* MessageTypeOfMarkedName(std::string_view upperName);

// The type a receipt code answers and its kind: "ENT301" is a receipt of the declaration. Nullptr
// (both) unless the code is exactly a family followed by one of that type's receipt numbers.
struct ReceiptOf {
    const MessageType* type = nullptr;
    const ReceiptKind* kind = nullptr;
};
ReceiptOf FindReceipt(std::string_view receiptCode);

// The receipt kind numbered `number` ("201"), or nullptr.
const ReceiptKind* FindReceiptKind(std::string_view number);

// A receipt body: this tag, the 8-digit length of the data, then the data, which starts with the
// type's key fields.
inline constexpr std::string_view kReceiptBodyTag = "00000008RCPTHEAD";
inline constexpr std::size_t kReceiptDataFrom = kReceiptBodyTag.size() + 8;

}  // namespace message
