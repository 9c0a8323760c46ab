/*
 * Adds up file sizes in one walk of the tree; an error of the walk ends it with a partial sum in
 * `bytes`.
 */
#include "platform/DirectorySize.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

int DirectorySize(std::string_view dir, std::uint64_t& bytes) {
    namespace fs = std::filesystem;
    bytes = 0;
    std::error_code ec;
    fs::path root{std::string(dir)};
    if (!fs::exists(root, ec)) return ec ? ec.value() : 0;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        // Kept apart from `ec`, so a file that vanishes during the walk is passed over without
        // ending it.
        std::error_code fileError;
        // is_regular_file follows links, so a link to a file passes it and needs the second test.
        if (it->is_regular_file(fileError) && !it->is_symlink(fileError)) {
            std::uintmax_t size = it->file_size(fileError);
            if (!fileError) bytes += size;
        }
    }
    return ec ? ec.value() : 0;
}

}  // namespace platform
