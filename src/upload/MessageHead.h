#pragma once
// The header the send pass puts in front of every line of a flat file: the layout of message/HeadLayout.h
// filled from the file's name, the station's sender ID and the time of building.
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace upload {

// Builds the header for the flat file `fileName` (no directory), which is turned to upper case in
// place (bytes of Chinese characters are left alone). The type is the first of ".ENT", ".MFT", ".TRN",
// ".COP" found anywhere in the upper-cased name (message::MessageTypeOfMarkedName). A sender ID
// shorter than 18 characters is padded on the left with "0", as the settings dialog stores it. The
// time is read once from `clock`. Returns 0 with `head` set to the 402 characters; -1 the name has no
// message type; -2 the name is longer than the 64 characters its field holds; -3 the sender ID is
// longer than 18; -4 the clock's time does not fit YYYYMMDDhhmm.
// On failure `head` is left untouched.
int BuildMessageHead(std::string& fileName, std::string_view sendId, const platform::Clock& clock,
                     std::string& head);

}  // namespace upload
