#pragma once
// The receive pass: every message waiting on the incoming queue, one after the other, is checked
// (header and signature), cut into its blocks and stored by the receipt store; finished receipt files
// go to the download directory.
//
// Messages are taken in batches of station.BatchSize within one unit of work: each is checked and
// its body staged; then the bodies are appended to their receipt files, the raw bytes of those not
// trusted or without a receipt name written to the quarantine, and only then is the batch committed,
// so a message leaves the queue only once it is kept. A batch's receipts make a sequence of files
// (a new one whenever the name changes: type or minute); where a name comes back within the batch
// the files are written in groups (ReceiptStore.h), and the files a group finished are delivered once
// it is written and noted as stored, before the next group and the commit. A message that cannot be
// kept (or whose signature the station cannot check: no transport, password refused, no port.cer)
// puts the batch back; the messages ahead of it are taken again as a batch of their own and the pass
// ends before it. A crash before the commit leaves the batch on the queue; the receive journal
// (ReceiveJournal.h) cuts back a group written in part and knows the messages of the groups written
// whole by MsgId, so none is stored or delivered twice. The file a batch leaves pending is delivered
// by the next batch that finishes it or at the end of the pass; a crash before that leaves it in the
// backup directory, and the next pass delivers it before it receives.
#include <cstddef>
#include <functional>
#include <string_view>

#include "platform/Clock.h"
#include "settings/SystemSettings.h"
#include "transport/Transport.h"

namespace download {

// The receive buffer, with the terminator of the message text: a message of this length or longer
// cannot be read as a receipt and is taken off the queue into the quarantine, whole, with a record.
inline constexpr std::size_t kReceiveCapacity = 4194304;

// A message that has been backed out more often than this (MQ's BackoutCount) is kept raw in the
// quarantine, with a record, instead of being taken again by every pass: the key BackoutThreshold of
// the receive profile's section [ENT201] of zez2a.ini, a number of times, 5 when it is missing.
inline constexpr const char* kBackoutThresholdKey = "BackoutThreshold";
inline constexpr int kDefaultBackoutThreshold = 5;

// A download directory that is a symbolic link would hand receipts to wherever the link points, which
// whoever may change the link chooses: the pass refuses it (nothing taken off the queue) unless the key
// AllowLinkedDownloadDir of [ENT201] in zez2a.ini is 1.
inline constexpr const char* kAllowLinkedDownloadKey = "AllowLinkedDownloadDir";

inline constexpr int kDownloadDone = 0;
inline constexpr int kDownloadNoBuffer = -1;

struct ReceiveServices {
    transport::Transport& transport;
    const platform::Clock& clock;
    // Told the path of every receipt file delivered (or, when the delivery failed, its name) and
    // whether it arrived in the download directory (may be empty).
    std::function<void(std::string_view file, bool delivered)> onDelivery = {};
    // Asked before each message is taken (may be empty): true ends the pass there, after the receipt in
    // hand, as a service's stop does; the finished receipt files are still delivered, the messages not
    // taken stay on the queue.
    std::function<bool()> stopRequested = {};
};

// What a pass did, for a caller that reports it; the logs hold the details.
struct ReceiveSummary {
    int received = 0;       // messages taken off the queue
    int stored = 0;         // receipts written to their receipt file
    int quarantined = 0;    // kept raw in the quarantine
    int alreadyStored = 0;  // taken again after a crash, known by MsgId: not stored twice
    int delivered = 0;      // receipt files delivered to the download directory
    int deliveryFailures = 0;
    bool receiveFailed = false;  // a receive error ended the pass
    bool leftOnQueue = false;    // a message could not be kept and was put back
    bool refused = false;        // the station's settings forbid receiving now (logged): nothing taken
};

// One receive pass over `settings`, the pass's own copy; the download item is the one of
// station.DownloadItemIndex. Returns kDownloadDone, or kDownloadNoBuffer when the receive buffer
// cannot be had (the queue is not touched).
int DownloadReceipts(const settings::Station& station, settings::SystemSettings settings,
                     ReceiveServices& services, ReceiveSummary* summary = nullptr);

}  // namespace download
