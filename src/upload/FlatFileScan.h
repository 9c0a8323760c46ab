#pragma once
// Finding the flat files of one type in an upload directory and putting them in the order they are
// sent: oldest first by creation time.
#include <cstddef>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace upload {

// One file found by the scan: its name (no directory), attributes, times and size.
using FlatFileEntry = platform::FileInfo;
// The files of one pattern run, in the order of the scan until sorted.
using FlatFileList = std::vector<FlatFileEntry>;

// ScanFlatFiles: something was found (files taken, or only directories skipped) / nothing matches /
// the search failed.
inline constexpr int kScanFound = 0;
inline constexpr int kScanNothing = 1;
inline constexpr int kScanFailed = -1;

// The longest search text (directory + pattern) the scan takes.
inline constexpr std::size_t kSearchPathCapacity = 255;

// Appends to `list` every entry of `dir` (a prefix ending with the separator) whose name matches
// `pattern` without case, directories left out. A link is an entry of its own (to a directory too),
// described, never followed: the pass refuses every entry that is no regular file. Returns kScanFound,
// kScanNothing when nothing matches or the directory is missing, or kScanFailed when the search cannot be
// made (logged under `module`, with the invalid-name line for a search text that is too long or not valid,
// "Other error" for any other cause).
int ScanFlatFiles(std::string_view module, std::string_view dir, std::string_view pattern,
                  FlatFileList& list);

// Puts the list in ascending order of creation time; files of equal times keep no guaranteed order.
// Returns 0.
int SortByCreationTime(FlatFileList& list);

}  // namespace upload
