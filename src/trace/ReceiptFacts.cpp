/*
 * Cuts a receipt's fixed-width body into the fields the index stores, stepping through the key
 * widths its message type declares, and turns a delivered file's name back into its backup name.
 */
#include "trace/ReceiptFacts.h"

#include "message/MessageTypes.h"

namespace trace {
namespace {

// A body too short to reach `at` gives an empty string, where substr could throw; an all-blank
// field does too, as npos + 1 wraps to 0.
std::string Trimmed(std::string_view body, std::size_t at, std::size_t length) {
    std::string_view v = at < body.size() ? body.substr(at, length) : std::string_view();
    return std::string(v.substr(0, v.find_last_not_of(' ') + 1));
}

}  // namespace

bool ReadReceiptFacts(std::string_view receiptCode, std::string_view body, Receipt& out) {
    message::ReceiptOf of = message::FindReceipt(receiptCode);
    if (!of.type) return false;
    out.family = std::string(of.type->Family());
    out.kind = std::string(of.kind->number);
    std::size_t at = message::kReceiptDataFrom;
    std::string keys[2];
    std::size_t n = 0;
    for (const message::ReceiptKeyField& f : of.type->receiptKeyFields) {
        if (n < 2) keys[n++] = Trimmed(body, at, f.length);
        // Fields past the second are not kept but still move `at`, since the time is located from
        // the end of the last one.
        at += f.length;
    }
    out.keys = Keys{keys[0], keys[1]};
    out.time = Trimmed(body, at + 6, 14);  // after the receipt type
    return true;
}

std::string CollectedName(std::string_view deliveredPath) {
    std::size_t slash = deliveredPath.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? deliveredPath : deliveredPath.substr(slash + 1);
    if (name.size() < 10) return std::string(name);
    // The 10 characters cut are the six of SSmmmm and the four of the extension, which goes back
    // on after the 00.
    return std::string(name.substr(0, name.size() - 10)) + "00" + std::string(name.substr(name.size() - 4));
}

}  // namespace trace
