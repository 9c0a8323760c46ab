#pragma once
// How much a directory holds, for the limits the station keeps on what others can make it store.
#include <cstdint>
#include <string_view>

namespace platform {

// The bytes of the regular files below `dir` (links are not followed) into `bytes`. Returns 0 (a
// missing directory holds 0 bytes), or the error of the walk.
int DirectorySize(std::string_view dir, std::uint64_t& bytes);

}  // namespace platform
