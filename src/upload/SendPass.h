#pragma once
// The send pass: every upload directory of the settings, the four flat-file types in turn, every file
// oldest first, every line checked, framed with the message header, signed with the card and put on
// the outgoing queue. A file whose lines all went out moves into the dated backup directory; a failed
// one, by the error mode, into the dated error directory or stays for the next pass. Every file handled
// leaves one processing record and its day-log lines under the station's log module.
//
// A file leaves the upload directory only by a rename after its last line was put, so a crash at any
// moment loses no line: what was not on the queue is still in a file a later pass sends. How far each
// file went is committed with its lines (SentProgress), so a later pass sends only what was not, also
// of a file that failed in error mode "1" and stayed.
//
// Only a file's own faults (its header, a check, a line no message can hold) go by the error mode: a
// put or commit that MQ refuses for a passing reason leaves the file where it is and ends the pass
// with a day-log line naming MQ's reason code.
//
// Only regular files are read: a link (never followed), FIFO, device, socket or directory link, and a
// name holding a control character or a character GBK cannot hold, goes to the error directory
// unread, with its record. A file is read in bounded pieces, never whole, so its size does not matter,
// and only up to the size it had when opened. One that changed while it was read (or within the
// minimum age of config/upload.ini) is neither moved nor reported sent: it stays, and the sent-lines
// journal keeps what of it went out, so the next pass sends only the rest.
#include <cstddef>
#include <functional>
#include <string_view>

#include "message/HeadLayout.h"
#include "platform/Clock.h"
#include "settings/SystemSettings.h"
#include "transport/CardSigner.h"
#include "transport/Transport.h"
#include "upload/MessageTypes.h"

namespace upload {

// The message buffer of a pattern run: header, line and terminator must fit.
inline constexpr std::size_t kMessageCapacity = 4194304;

// The longest line text a message holds: the data centre takes a message into a buffer of the same
// size, terminator included. A longer line is refused, by the pass and by `stationctl check`.
inline constexpr std::size_t kMaxLineText = kMessageCapacity - message::kHeadLength - 1;

// SendFilesOfType: the run went through / the message buffer could not be had / MQ failed in a way
// that passes (a full queue, a queue manager stopping, a broken connection, a missing queue or
// authority): the file in hand stays with what of it was committed noted, and the pass ends.
inline constexpr int kSendRunDone = 0;
inline constexpr int kSendNoBuffer = -1;
inline constexpr int kSendRunHeld = 1;

struct SendServices {
    transport::Transport& transport;
    transport::CardSigner& signer;
    const platform::Clock& clock;
    // Told the name and result text of every file as its record is written (may be empty).
    std::function<void(std::string_view fileName, std::string_view result)> onFile = {};
    // Asked before each file (may be empty): true ends the pass there, after the file in hand, as a
    // service's stop does; the files not taken stay for the next pass.
    std::function<bool()> stopRequested = {};
};

// What a pass did, for a caller that reports it (stationctl); the day log holds the details.
struct SendSummary {
    int filesSent = 0;     // every line out, moved to the backup directory (or noted as sent)
    int filesFailed = 0;   // a header, open, check, signing or sending failure
    int filesSkipped = 0;  // noted as sent by an earlier pass and not moved then
    int filesWaiting = 0;  // changed within the minimum age: left for a later pass
    int filesChanged = 0;  // changed while the pass read it: what went out noted, the rest left
    int messagesSent = 0;
    int filesNotMoved = 0;  // a move to the backup or error directory failed
    int scanFailures = 0;   // an upload directory that could not be searched (not a missing one)
    bool heldByMq = false;  // MQ failed in a way that passes: the pass ended, the files wait
    int mqReason = 0;       // MQ's reason code then (0: the transport failed before MQ was reached)
};

// One send pass over `settings`, the pass's own copy. The sender ID, the home, the log module and the
// card PIN come from `station`. Returns 0.
int SendPass(const settings::Station& station, settings::SystemSettings settings, SendServices& services,
             SendSummary* summary = nullptr);

// One pattern run: the files of `type` in the upload directory of item `itemIndex`. A signing or
// sending failure ends the run (later files stay for a later pass). Frees the transport handles and
// closes the card's signing environment at its end. Returns kSendRunDone, kSendNoBuffer or
// kSendRunHeld.
int SendFilesOfType(const settings::Station& station, const settings::SystemSettings& settings, int itemIndex,
                    const MessageType& type, SendServices& services, SendSummary* summary = nullptr);

}  // namespace upload
