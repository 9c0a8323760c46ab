/*
 * Gathers the entries matching a pattern and orders them by age. ScanFlatFiles appends without
 * clearing, so scans of several patterns can fill one list before SortByCreationTime orders it.
 */
#include "upload/FlatFileScan.h"

#include <algorithm>
#include <cerrno>
#include <string>

#include "log/HVLog.h"

namespace upload {

int ScanFlatFiles(std::string_view module, std::string_view dir, std::string_view pattern,
                  FlatFileList& list) {
    std::string m(module);
    int error = 0;
    std::vector<platform::FileInfo> found;
    // 250 characters of directory and 5 of pattern just fit. A NUL is refused because it would end
    // the path early as a C string.
    if (dir.size() + pattern.size() > kSearchPathCapacity || dir.find('\0') != std::string_view::npos)
        error = EINVAL;
    else
        error = platform::FindFiles(dir, pattern, found);
    // An empty result joins the missing directory here, and neither is logged.
    if (error == 0 && found.empty()) error = ENOENT;
    if (error != 0) {
        if (error == ENOENT) return kScanNothing;
        HVLog(m.c_str(), "%s",
              error == EINVAL || error == ENAMETOOLONG ? "Invalid filename specification" : "Other error");
        return kScanFailed;
    }
    for (auto& entry : found)
        if (!entry.isDirectory) list.push_back(std::move(entry));
    return kScanFound;
}

int SortByCreationTime(FlatFileList& list) {
    // The waiting files may number a hundred thousand: n log n, and no promise for equal times.
    std::sort(list.begin(), list.end(),
              [](const FlatFileEntry& a, const FlatFileEntry& b) { return a.creationTime < b.creationTime; });
    return 0;
}

}  // namespace upload
