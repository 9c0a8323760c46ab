#pragma once
// The names receipts are collected and delivered under, and the one-line summary of each receipt in
// the check log, all by the receipt's message type and the receipt kinds of message/MessageTypes.h.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace download {

// The receipt file name of a message type for the minute stamp "YYYYMMDDhhmm", such as
// "PTRCV20260506093000.ENT" for "ENT201"; nothing for a code that is no receipt of a message type
// (message::FindReceipt: compared whole and with case).
std::optional<std::string> ReceiptFileName(std::string_view messageType, std::string_view minuteStamp);

// True when `name` has the shape of a receipt file being collected: the name of some receipt for some
// minute stamp of 12 digits (compared with case).
bool IsReceiptFileName(std::string_view name);

// The minute stamp of a local time, "%04d%02d%02d%02d%02d".
std::string MinuteStamp(const platform::LocalTime& t);

// The final form of a delivery path: all but its last 6 characters ("00" and the extension), then the
// second ("%02d") and millisecond ("%04d"), then its last 4 characters. A path shorter than 6 comes
// back unchanged.
std::string FinalName(std::string_view path, int second, int millisecond);

// The check-log line of a receipt: its file name and the labelled key fields of its type
// (receiptKeyFields) cut from its body (fields past the body's end are empty). Empty for a code that is
// no receipt.
std::string ReceiptSummary(std::string_view messageType, std::string_view fileName, std::string_view body);

}  // namespace download
