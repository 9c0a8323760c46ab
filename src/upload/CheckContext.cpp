/*
 * Forwards printf-style lines to the day log as a va_list, one function per log module; with
 * logging off both return before touching the arguments.
 */
#include "upload/CheckContext.h"

#include <cstdarg>

#include "log/HVLog.h"

namespace upload {

void LogCheck(const CheckContext& ctx, const char* format, ...) {
    if (!ctx.logging) return;
    va_list args;
    va_start(args, format);
    logs::VHVLog(ctx.module, format, args);
    va_end(args);
}

void LogTransport(const CheckContext& ctx, const char* format, ...) {
    if (!ctx.logging) return;
    va_list args;
    va_start(args, format);
    logs::VHVLog(kTransportLogModule, format, args);
    va_end(args);
}

}  // namespace upload
