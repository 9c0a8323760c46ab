#pragma once
// Removes a directory tree in one pass, as far as it can be removed. std::filesystem::remove_all is no
// use for a test's home on Windows: a file still open elsewhere with FILE_SHARE_DELETE is only marked
// for deletion and stays listed, and MinGW's remove_all (under Wine) deletes it again and again
// without end instead of failing on the directory that cannot go.
#include <filesystem>
#include <system_error>
#include <vector>

namespace testing_support {

// True when nothing is left at `path`.
inline bool RemoveTree(const std::filesystem::path& path) {
    std::error_code ec;
    auto status = std::filesystem::symlink_status(path, ec);
    if (ec || !std::filesystem::exists(status)) return true;
    if (std::filesystem::is_directory(status)) {
        std::vector<std::filesystem::path> entries;
        for (auto it = std::filesystem::directory_iterator(path, ec);
             !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
            entries.push_back(it->path());
        for (const auto& entry : entries) RemoveTree(entry);
    }
    std::filesystem::remove(path, ec);
    return !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

}  // namespace testing_support
