#pragma once
// The 402-character header in front of every message the station sends or receives. The receiving
// side reads it at fixed offsets, so a header is either exactly this long or not built at all.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace upload {

// One field of the header: where it starts and how many characters it takes.
struct HeadSpan {
    std::size_t offset;
    std::size_t length;
};

struct MessageHead {
    static constexpr std::size_t kLength = 402;
    static constexpr HeadSpan kVersion{0, 3};        // "1.1"
    static constexpr HeadSpan kReserved{3, 4};       // "0000"
    static constexpr HeadSpan kFileName{7, 64};      // upper case, space padded
    static constexpr HeadSpan kFiller{71, 51};       // capital letters A
    static constexpr HeadSpan kSignature{122, 200};  // the card's signature text, space padded
    static constexpr HeadSpan kBlockTag{322, 15};    // "00000007MSGHEAD"
    static constexpr HeadSpan kBlockLength{337, 8};  // "00000057"
    static constexpr HeadSpan kMessageType{345, 6};  // "MFT101" ...
    static constexpr HeadSpan kSenderId{351, 18};    // SENDID
    static constexpr HeadSpan kSpare{369, 18};       // spaces
    static constexpr HeadSpan kTime{387, 12};        // YYYYMMDDhhmm, local time of building
    static constexpr HeadSpan kTrailer{399, 3};      // "111"
    // The card signs the message from the block tag to its end: header block and data line.
    static constexpr std::size_t kSignedFrom = kBlockTag.offset;
};

// The characters of one field of a header (shorter when `head` is cut short).
std::string_view HeadField(std::string_view head, HeadSpan field);

// Builds the header for the flat file `fileName` (no directory), which is turned to upper case in
// place (bytes of Chinese characters are left alone). The type comes from the first of ".ENT",
// ".MFT", ".TRN", ".COP" found anywhere in the upper-cased name. A sender ID shorter than 18
// characters is padded on the left with "0", as the settings dialog stores it. The time is read once
// from `clock`. Returns 0 with `head` set to the 402 characters; -1 the name has no message type;
// -2 the name is longer than the 64 characters its field holds; -3 the sender ID is longer than 18;
// -4 the clock's time does not fit YYYYMMDDhhmm.
// On failure `head` is left untouched.
int BuildMessageHead(std::string& fileName, std::string_view sendId, const platform::Clock& clock,
                     std::string& head);

}  // namespace upload
