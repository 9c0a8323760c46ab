#pragma once
// Checks a declaration (报关单) data line: a header block in its short (448) or long (658) form and
// its goods lines. Besides the field checks: a class A declaration carries no goods lines, an export
// declaration names its sender country, and every goods line uses the header's currency. On a fault
// the reason is left in `errText`; on success `errText` is left untouched.
#include <string>
#include <string_view>

#include "upload/CheckContext.h"

namespace upload {

// 0 accepted; -1 the header block was rejected; -2 a list record was rejected.
int entCheck(const CheckContext& ctx, std::string_view line, std::string& errText);

// The header block: 0 accepted, with `currency` (trailing spaces removed) and `longForm` set; -1
// structural fault; -2 field fault; -3 a class A declaration followed by list records.
int entHeadCheck(const CheckContext& ctx, std::string_view line, std::string& errText, std::string& currency,
                 bool& longForm);

// List record n (1-based) at the start of `rest`: 1 nothing left; 0 accepted; -1 structural fault;
// -2 field fault or a currency other than the header's.
int entListCheck(const CheckContext& ctx, std::string_view rest, int n, std::string& errText,
                 std::string_view currency);

}  // namespace upload
