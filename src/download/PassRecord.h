#pragma once
// How a receive pass ended, from what it did, into the home's last-outcome file (log/PassOutcome.h):
// the one place where stationctl and the console say so when a receive pass ends
// (upload/SendPassRecord.h holds the send pass's).
#include <string>
#include <string_view>

#include "download/DownloadReceipts.h"
#include "log/PassOutcome.h"
#include "platform/Clock.h"

namespace download {

// Failed when a receive failed, a message was left on the queue, a delivery failed or the settings
// refused the pass (SignType, space limits, a download directory that is a link), Faults when a
// message was quarantined, else Ok.
logs::PassResult ReceivePassResult(const ReceiveSummary& summary);

// Records the pass that began at `started` (FormatNow) with its result and a one-line summary of its
// counts, and the MQ library it loaded (`mqLibrary`, empty when none). Returns RecordPassOutcome's
// result; a failure to record never changes the pass's own result.
int RecordReceivePass(std::string_view homeDir, const platform::Clock& clock, std::string_view started,
                      const ReceiveSummary& summary, std::string_view mqLibrary = {});

}  // namespace download
