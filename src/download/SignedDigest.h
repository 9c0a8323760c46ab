#pragma once
// What tells a replayed receipt message from a new one: the digest of its signed bytes (the text from
// the message block on, which the data centre's signature covers) together with its signature. A
// message taken off the queue again after a crash has the MsgId it had; one put back on the queue by
// someone has a new MsgId but the same signed bytes and signature. The signature is part of it because
// two receipts may rightly have the same signed bytes: two lines with the same key numbers, in two
// files, answered within one minute, differ only in the unsigned file-name field of the header; the
// data centre's signatures of the two differ (ECDSA signs with a fresh random number each time). The
// signature's blanks and line ends are left out, since a decoder skips them and a replay could add some.
#include <string>

#include "download/ReceivedMessage.h"

namespace download {

// SHA-256 (32 bytes) over the message's signed bytes, a NUL and its signature text without blanks.
std::string SignedDigest(const ReceivedMessage& message);

}  // namespace download
