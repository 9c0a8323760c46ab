#pragma once
// The key numbers of a station line: the fields of its first record that the data centre copies into
// its receipts (message::ReceiptKeyField), as the evidence index matches a line with its receipts.
#include <string_view>

#include "trace/TraceIndex.h"
#include "upload/MessageTypes.h"

namespace upload {

// The line's key fields in the type's order, trailing blanks cut; a field past the line's end is empty.
trace::Keys LineKeys(const MessageType& type, std::string_view line);

}  // namespace upload
