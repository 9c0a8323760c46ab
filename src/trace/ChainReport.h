#pragma once
// The chain of a query as an operator reads it (text lines, GBK) and as a program reads it (JSON,
// UTF-8), shared by stationctl trace and the console.
#include <string>
#include <string_view>
#include <vector>

#include "trace/TraceIndex.h"

namespace trace {

// Where a line stands: "refused" (a 901 came), "audited" (a 301), "received" (a 201 only), "missing"
// (no receipt, put before `missingBefore`, "YYYY/MM/DD-hh:mm:ss") or "waiting" (no receipt yet).
std::string LineState(const LineChain& line, std::string_view missingBefore);

// One text line per line sent and per receipt below it, then the receipts no line of the index
// answers; empty for an empty chain.
std::vector<std::string> ChainText(const Chain& chain, std::string_view missingBefore);
// {"query":..., "lines":[{"file","line","type","keys":[..],"msgid","put","state","receipts":[..]}],
//  "unmatched":[..]}
std::string ChainJson(std::string_view query, const Chain& chain, std::string_view missingBefore);

// A line of EachMissing as a text line, and as a JSON object of the list
// {"older_than_hours":N, "missing":[line objects]}, which MissingJsonOpen begins and "]}" ends:
// the list is written as the lines come, never held whole.
std::string MissingText(const SentLine& line);
std::string MissingJson(const SentLine& line);
std::string MissingJsonOpen(int olderThanHours);

}  // namespace trace
