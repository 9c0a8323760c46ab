#pragma once
// One message taken off the incoming queue and what the receive side reads from it: the header copy
// that GetMessageHead makes and checks, and the message block that ParseMessageBlocks cuts behind it.
// The message is handled as text up to its first NUL; fields lying past its end come out short or
// empty.
#include <cstddef>
#include <string>
#include <string_view>

#include "transport/Transport.h"
#include "transport/VerifyingAhead.h"

namespace download {

struct ReceivedMessage {
    std::string raw;  // the bytes as received, kept whole for the quarantine
    std::string_view Text() const { return std::string_view(raw).substr(0, raw.find('\0')); }

    // the header copy: the fields of message/HeadLayout.h at their offsets
    std::string version;
    std::string reserved;
    std::string fileName;
    std::string filler;
    std::string signature;  // trailing spaces removed
    // the message block's data, behind the block name the message carries
    std::string messageType;  // selects the receipt file
    std::string senderId;
    std::string secondId;  // the layout's spare field
    std::string dateTime;  // YYYYMMDDhhmm
    std::string trailer;
    // parse position: message::kSignedFrom after GetMessageHead, the receipt body after the parse
    std::size_t position = 0;

    // The receipt body: from the parse position to the first NUL.
    std::string_view Body() const;
};

// Results of GetMessageHead besides 0 and ExpVerifySign's own negative results.
inline constexpr int kHeadNoSignature = -1;
// ParseMessageBlocks: the block-name length would lead outside the message.
inline constexpr int kBlocksOutsideMessage = -1;

// Copies the header fields, sets the parse position to message::kSignedFrom (322) and, when
// `signType` is anything but "0" (the receive pass refuses values other than "0" and "1"), verifies the
// signature (trailing spaces removed) over the text from there with the transport. Returns 0 (copied;
// verified or not asked for), kHeadNoSignature (an empty signature field, logged under "exp"), or the
// negative result of ExpVerifySign (logged under "exp").
// `ahead`, when given, was asked for this message's check ahead of its turn: its answer goes with
// the check (Transport::ExpVerifySign).
int GetMessageHead(ReceivedMessage& message, std::string_view signType, transport::Transport& transport,
                   transport::VerifyingAhead* ahead = nullptr);

// Reads the 8-character length L of the block name at the parse position, moves past it, the name and
// the block's own length item, copies the five message-block fields and leaves the parse position at
// the receipt body. Returns 0, or kBlocksOutsideMessage (nothing followed) when L is negative or the
// name would end past the message's text.
int ParseMessageBlocks(ReceivedMessage& message);

}  // namespace download
