/*
 * Grades a finished send pass from its counts, puts those counts into one line of text, and hands
 * both to the shared pass-outcome record.
 */
#include "upload/SendPassRecord.h"

#include <string>

namespace upload {

// Order decides: 2 files failed and 1 not moved gives Failed, not Faults. A pass that MQ ended is
// Failed too, even with no failed file.
logs::PassResult SendPassResult(const SendSummary& s) {
    if (s.filesNotMoved || s.scanFailures || s.heldByMq) return logs::PassResult::Failed;
    return s.filesFailed ? logs::PassResult::Faults : logs::PassResult::Ok;
}

int RecordSendPass(std::string_view homeDir, const platform::Clock& clock, std::string_view started,
                   const SendSummary& s, std::string_view mqLibrary) {
    // The last two parts appear only when they apply, so a plain pass reads "3 sent, 0 failed, 0
    // not moved, 120 messages".
    std::string text =
        std::to_string(s.filesSent) + " sent, " + std::to_string(s.filesFailed) + " failed, " +
        std::to_string(s.filesNotMoved) + " not moved, " + std::to_string(s.messagesSent) + " messages" +
        (s.scanFailures ? ", " + std::to_string(s.scanFailures) + " upload directories unreadable" : "") +
        (s.heldByMq ? ", ended by MQ (reason " + std::to_string(s.mqReason) + "), the rest waits" : "");
    return logs::RecordPassOutcome(homeDir, platform::PassKind::Send, clock, started, SendPassResult(s), text,
                                   mqLibrary);
}

}  // namespace upload
