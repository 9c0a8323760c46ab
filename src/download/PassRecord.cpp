#include "download/PassRecord.h"

namespace download {

logs::PassResult SendPassResult(const upload::SendSummary& s) {
    if (s.filesNotMoved || s.scanFailures || s.heldByMq) return logs::PassResult::Failed;
    return s.filesFailed ? logs::PassResult::Faults : logs::PassResult::Ok;
}

logs::PassResult ReceivePassResult(const ReceiveSummary& s) {
    if (s.receiveFailed || s.leftOnQueue || s.deliveryFailures) return logs::PassResult::Failed;
    return s.quarantined ? logs::PassResult::Faults : logs::PassResult::Ok;
}

int RecordSendPass(std::string_view homeDir, const platform::Clock& clock, std::string_view started,
                   const upload::SendSummary& s) {
    std::string text =
        std::to_string(s.filesSent) + " sent, " + std::to_string(s.filesFailed) + " failed, " +
        std::to_string(s.filesNotMoved) + " not moved, " + std::to_string(s.messagesSent) + " messages" +
        (s.scanFailures ? ", " + std::to_string(s.scanFailures) + " upload directories unreadable" : "") +
        (s.heldByMq ? ", ended by MQ (reason " + std::to_string(s.mqReason) + "), the rest waits" : "");
    return logs::RecordPassOutcome(homeDir, platform::PassKind::Send, clock, started, SendPassResult(s),
                                   text);
}

int RecordReceivePass(std::string_view homeDir, const platform::Clock& clock, std::string_view started,
                      const ReceiveSummary& s) {
    std::string text = std::to_string(s.received) + " received, " + std::to_string(s.stored) + " stored, " +
                       std::to_string(s.quarantined) + " quarantined, " + std::to_string(s.delivered) +
                       " delivered, " + std::to_string(s.deliveryFailures) + " not delivered" +
                       (s.receiveFailed ? ", receive failed" : "") +
                       (s.leftOnQueue ? ", left on the queue" : "");
    return logs::RecordPassOutcome(homeDir, platform::PassKind::Receive, clock, started, ReceivePassResult(s),
                                   text);
}

}  // namespace download
