#pragma once
// Checks a manifest (舱单) data line: a master waybill header and its sub-waybills, one per list
// record. On a fault the reason is left in `errText` as one complete message; on success `errText`
// is left untouched.
#include <string>
#include <string_view>

#include "upload/CheckContext.h"

namespace upload {

// 0 accepted; -1 the header block was rejected; -2 a list record was rejected.
int mftCheck(const CheckContext& ctx, std::string_view line, std::string& errText);

// The header block at the start of the line: 0 accepted; -1 structural fault; -2 field fault.
int mftHeadCheck(const CheckContext& ctx, std::string_view line, std::string& errText);

// List record n (1-based) at the start of `rest`: 1 nothing left (the line's end, the record count
// is logged); 0 accepted; -1 structural fault; -2 field fault.
int mftListCheck(const CheckContext& ctx, std::string_view rest, int n, std::string& errText);

}  // namespace upload
