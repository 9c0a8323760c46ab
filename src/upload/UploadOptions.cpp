/*
 * Builds the path of the station's profile file and reads the send pass's options from it, anew on
 * each call.
 */
#include "upload/UploadOptions.h"

#include "platform/FileSystem.h"
#include "platform/Profile.h"

namespace upload {

std::string UploadOptionsPath(std::string_view homeDir) {
    std::string path(homeDir);
    if (!path.empty() && path.back() != platform::kPathSep) path += platform::kPathSep;
    return path + "config" + platform::kPathSep + "upload.ini";
}

UploadOptions ReadUploadOptions(std::string_view homeDir) {
    UploadOptions o;
    int age = platform::GetProfileInt(UploadOptionsPath(homeDir), "Upload", "MinimumAge", 0);
    // A negative setting such as -5 counts as 0, which keeps minimumAge from going below zero.
    o.minimumAge = age > 0 ? age : 0;
    return o;
}

}  // namespace upload
