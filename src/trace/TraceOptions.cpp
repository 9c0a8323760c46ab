/*
 * Reads the limit from the home's profile file at each call, keeping no copy, and turns a zero or
 * negative value into the default.
 */
#include "trace/TraceOptions.h"

#include "platform/HomeLayout.h"
#include "platform/Profile.h"

namespace trace {

std::string TraceOptionsPath(std::string_view homeDir) {
    return platform::HomeLayout(homeDir).TraceOptions();
}

int MissingAfterHours(std::string_view homeDir) {
    int hours = platform::GetProfileInt(TraceOptionsPath(homeDir), "Trace", "MissingAfterHours",
                                        kDefaultMissingAfterHours);
    return hours > 0 ? hours : kDefaultMissingAfterHours;
}

}  // namespace trace
