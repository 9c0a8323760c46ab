#pragma once
// How the evidence index stores the texts a line or receipt gives it in fewer bytes, and gives them
// back exactly: a time as whole seconds of the wall clock since 2000-01-01 00:00:00 (an integer of
// four bytes until 2068), a MsgId as its bytes. A value not in the expected form is kept as the text
// it was, so nothing the index was given comes back changed.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trace {

// Seconds since 2000-01-01 00:00:00 of a put time "YYYY/MM/DD-hh:mm:ss"; none when `text` is not a
// real time in that form (a text that would not come back the same from the seconds).
std::optional<std::int64_t> PutSeconds(std::string_view text);
std::string PutText(std::int64_t seconds);

// The same for a receipt's time "YYYYMMDDhhmmss".
std::optional<std::int64_t> ReceiptSeconds(std::string_view text);
std::string ReceiptText(std::int64_t seconds);

// A key number as the index keeps it: the text before its last digits (named by its id in `text`,
// shared by the numbers of a series) and those digits as an integer, 0 when it has none. The digits
// taken never begin with 0 and are at most 18, so head + tail written out is the key again:
// "HAWB10000042" is "HAWB" and 10000042, "HAWB007" is "HAWB00" and 7, "T26A" is "T26A" and 0.
struct KeyParts {
    std::string_view head;
    std::int64_t tail = 0;
};
KeyParts SplitKey(std::string_view key);

// The bytes of a MsgId written as MessageIdText writes it (upper-case hex, two digits a byte); none
// for any other text, an empty one included.
std::optional<std::string> MessageIdBytes(std::string_view hex);
// The same into `bytes` (a pass reuses one buffer for all its lines): true, or false with `bytes`
// empty.
bool MessageIdBytes(std::string_view hex, std::string& bytes);

}  // namespace trace
