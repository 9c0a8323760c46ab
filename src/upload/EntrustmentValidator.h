#pragma once
// Checks an entrustment filing (委托备案) data line: a run of filing records with no header block,
// the first behind its own tag. Every fault is both left in `errText` and logged; on success
// `errText` is left untouched.
#include <string>
#include <string_view>

#include "upload/CheckContext.h"

namespace upload {

// 0 accepted (an empty line too: it holds no filing); -2 a record was rejected.
int copCheck(const CheckContext& ctx, std::string_view line, std::string& errText);

// Record n (1-based) at the start of `rest`: 1 nothing left (the record count is logged); 0
// accepted; -1 structural fault; -2 field fault.
int copRecordCheck(const CheckContext& ctx, std::string_view rest, int n, std::string& errText);

}  // namespace upload
