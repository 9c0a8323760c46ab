/*
 * Reduces the summary of a finished receive pass to one result and one line of text, and hands
 * both to the home's outcome record.
 */
#include "download/PassRecord.h"

namespace download {

logs::PassResult ReceivePassResult(const ReceiveSummary& s) {
    // Tested before the quarantine count, so a pass with 2 messages quarantined and 1 failed
    // delivery is Failed, not Faults.
    if (s.receiveFailed || s.leftOnQueue || s.deliveryFailures || s.refused) return logs::PassResult::Failed;
    return s.quarantined ? logs::PassResult::Faults : logs::PassResult::Ok;
}

int RecordReceivePass(std::string_view homeDir, const platform::Clock& clock, std::string_view started,
                      const ReceiveSummary& s, std::string_view mqLibrary) {
    // The counts appear even when zero, the flags only when set; alreadyStored is not part of the
    // line.
    std::string text =
        std::to_string(s.received) + " received, " + std::to_string(s.stored) + " stored, " +
        std::to_string(s.quarantined) + " quarantined, " + std::to_string(s.delivered) + " delivered, " +
        std::to_string(s.deliveryFailures) + " not delivered" + (s.receiveFailed ? ", receive failed" : "") +
        (s.leftOnQueue ? ", left on the queue" : "") + (s.refused ? ", refused by the settings" : "");
    return logs::RecordPassOutcome(homeDir, platform::PassKind::Receive, clock, started, ReceivePassResult(s),
                                   text, mqLibrary);
}

}  // namespace download
