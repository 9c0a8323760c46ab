#pragma once
// How a send pass ended, from what it did, into the home's last-outcome file (log/PassOutcome.h):
// the one place where stationctl and the console say so when a send pass ends
// (download/PassRecord.h holds the receive pass's).
#include <string_view>

#include "log/PassOutcome.h"
#include "platform/Clock.h"
#include "upload/SendPass.h"

namespace upload {

// Failed when a file could not be moved out of the upload directory or an upload directory could not
// be searched, Faults when a file failed, else Ok.
logs::PassResult SendPassResult(const SendSummary& summary);

// Records the pass that began at `started` (FormatNow) with its result and a one-line summary of its
// counts, and the MQ library it loaded (`mqLibrary`, empty when none). Returns RecordPassOutcome's
// result; a failure to record never changes the pass's own result.
int RecordSendPass(std::string_view homeDir, const platform::Clock& clock, std::string_view started,
                   const SendSummary& summary, std::string_view mqLibrary = {});

}  // namespace upload
