#pragma once
// Text that came from outside the station (a message off the queue, a flat file's field, a file name)
// on its way into a log, onto a terminal or into a window. A control byte in it could start a line of
// its own in a day log or drive the terminal (CSI, OSC), so each one is written as \xHH instead; the
// other bytes (GBK or UTF-8) pass unchanged. Control bytes never occur inside a GBK or UTF-8
// character, so a character is never cut.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Bytes below 0x20 and 0x7F (DEL) as \xHH; a backslash stays as it is.
std::string EscapeControls(std::string_view text);

// The same for a terminal: line ends ("\n") and tabs stay, so that a text of several lines still
// shows as such; every other control byte (ESC of CSI and OSC sequences, CR, BEL) is escaped.
std::string EscapeControlsForTerminal(std::string_view text);

// EscapeControls of at most the first `cap` bytes, cut before a GBK double-byte character that would
// not fit; when bytes were left off, "...(共N字节)" with the whole length follows, so that one message
// cannot add more than about `cap` bytes to a log.
std::string OutsideTextForLog(std::string_view text, std::size_t cap);

// True when the text holds a control byte (below 0x20 or 0x7F).
bool HoldsControl(std::string_view text);

}  // namespace platform
