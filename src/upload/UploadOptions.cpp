#include "upload/UploadOptions.h"

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/Profile.h"

namespace upload {

std::string UploadOptionsPath(std::string_view homeDir) {
    return platform::HomeLayout(homeDir).UploadOptions();
}

UploadOptions ReadUploadOptions(std::string_view homeDir) {
    UploadOptions o;
    int age = platform::GetProfileInt(UploadOptionsPath(homeDir), "Upload", "MinimumAge", 0);
    o.minimumAge = age > 0 ? age : 0;
    return o;
}

}  // namespace upload
