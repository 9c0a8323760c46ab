#pragma once
// Reading a message as the receiving side does, beside the building of Header.h: the copy of its
// header and the message block behind the signed span's start. The text is read as given (the caller
// cuts it at its first NUL); fields lying past its end come out short or empty.
#include <cstddef>
#include <string>
#include <string_view>

namespace message {

// The fields of the header that the receiving side keeps, at the offsets of HeadLayout.h.
struct HeadCopy {
    std::string version;
    std::string reserved;
    std::string fileName;
    std::string filler;
    std::string signature;  // trailing spaces removed
};

HeadCopy ReadHeadCopy(std::string_view message);

// The message block's data, behind the block name the message carries.
struct BlockData {
    std::string messageType;  // selects the receipt file
    std::string senderId;
    std::string secondId;  // the layout's spare field
    std::string dateTime;  // YYYYMMDDhhmm
    std::string trailer;
    std::size_t bodyFrom = 0;  // where the receipt body starts
};

// Reads the 8-character length L of the block name at `from` (kSignedFrom for a whole message), moves
// past it, the name and the block's own length item (not used), and copies the five fields of the
// block's data. False, and `out` untouched, when L is negative or the name would end past `message`.
bool ReadMessageBlocks(std::string_view message, std::size_t from, BlockData& out);

}  // namespace message
