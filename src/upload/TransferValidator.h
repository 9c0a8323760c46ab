#pragma once
// Checks a transfer declaration (转关单) data line: a header block and the voyage and bill numbers of
// its consignments, one per list record. On a fault the reason is left in `errText`; on success
// `errText` is left untouched.
#include <string>
#include <string_view>

#include "upload/CheckContext.h"

namespace upload {

// 0 accepted; -1 the header block was rejected; -2 a list record was rejected.
int trnCheck(const CheckContext& ctx, std::string_view line, std::string& errText);

// The header block: 0 accepted; -1 structural fault; -2 field fault.
int trnHeadCheck(const CheckContext& ctx, std::string_view line, std::string& errText);

// List record n (1-based) at the start of `rest`: 1 nothing left; 0 accepted; -1 structural fault;
// -2 field fault.
int trnListCheck(const CheckContext& ctx, std::string_view rest, int n, std::string& errText);

}  // namespace upload
