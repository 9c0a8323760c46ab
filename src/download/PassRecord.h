#pragma once
// How a send or receive pass ended, from what it did, into the home's last-outcome file
// (log/PassOutcome.h): the one place where stationctl and the console say so when a pass ends.
#include <string>
#include <string_view>

#include "download/DownloadReceipts.h"
#include "log/PassOutcome.h"
#include "platform/Clock.h"
#include "upload/SendPass.h"

namespace download {

// Failed when a file could not be moved out of the upload directory or an upload directory could not
// be searched, Faults when a file failed, else Ok.
logs::PassResult SendPassResult(const upload::SendSummary& summary);
// Failed when a receive failed, a message was left on the queue, a delivery failed or the settings
// refused the pass (SignType, a download directory that is a link), Faults when a
// message was quarantined, else Ok.
logs::PassResult ReceivePassResult(const ReceiveSummary& summary);

// Records the pass that began at `started` (FormatNow) with its result and a one-line summary of its
// counts. Returns RecordPassOutcome's result; a failure to record never changes the pass's own result.
int RecordSendPass(std::string_view homeDir, const platform::Clock& clock, std::string_view started,
                   const upload::SendSummary& summary);
int RecordReceivePass(std::string_view homeDir, const platform::Clock& clock, std::string_view started,
                      const ReceiveSummary& summary);

}  // namespace download
