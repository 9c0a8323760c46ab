#pragma once
// What the evidence index keeps of a receipt, read from its message type and body: the type it
// answers, its kind, its key numbers and its time (message::kReceiptBodyTag and the type's
// receiptKeyFields give the layout).
#include <string>
#include <string_view>

#include "trace/TraceIndex.h"

namespace trace {

// Fills family, kind, keys and time of `out` from a receipt of `receiptCode` ("ENT301"). False when
// the code is no receipt of a message type (nothing set).
bool ReadReceiptFacts(std::string_view receiptCode, std::string_view body, Receipt& out);

// The name a receipt file was collected under in the backup directory, from the name it was
// delivered as: "PTRCV202612221010" + "SSmmmm" + ".ENT" was "PTRCV20261222101000.ENT". The directory
// is dropped; a name too short to be a delivered one comes back as it is.
std::string CollectedName(std::string_view deliveredPath);

}  // namespace trace
