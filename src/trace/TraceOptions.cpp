#include "trace/TraceOptions.h"

#include "platform/FileSystem.h"
#include "platform/Profile.h"

namespace trace {

std::string TraceOptionsPath(std::string_view homeDir) {
    std::string path(homeDir);
    if (!path.empty() && path.back() != platform::kPathSep) path += platform::kPathSep;
    return path + "config" + platform::kPathSep + "trace.ini";
}

int MissingAfterHours(std::string_view homeDir) {
    int hours = platform::GetProfileInt(TraceOptionsPath(homeDir), "Trace", "MissingAfterHours",
                                        kDefaultMissingAfterHours);
    return hours > 0 ? hours : kDefaultMissingAfterHours;
}

}  // namespace trace
