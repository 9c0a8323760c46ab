#pragma once
// What a validator needs besides the line: where its log lines go. The validators log under the
// station's own module (the value of SystemName) and, for the raw data they are given, under the
// transport's module "exp", as the send pass's log readers expect.
#include <string>

namespace upload {

inline constexpr const char* kTransportLogModule = "exp";

struct CheckContext {
    std::string module;   // the station's log module
    bool logging = true;  // false: the checks write no log line (a dry check outside a home)
};

// One day-log line under the context's module; nothing when logging is off.
void LogCheck(const CheckContext& ctx, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
// One day-log line under the transport's module; nothing when logging is off.
void LogTransport(const CheckContext& ctx, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

}  // namespace upload
