#pragma once
// Settings of the send pass beyond config.ini, in the home's config/upload.ini (a profile file; a
// missing file or key gives the default):
//
//   [Upload]
//   MinimumAge=0   ; seconds a flat file must have stood unchanged before a pass takes it
//
// 0 takes every file at once, as the send button and the timers always did. A producer that pauses
// between writes of one file should set it above its longest pause (for example 60): a file is then
// taken only once its writer has been quiet that long. Whatever the setting, a file that changes while
// a pass reads it is not moved nor reported sent; it waits for the next pass, which sends only what
// was not sent yet.
#include <string>
#include <string_view>

namespace upload {

struct UploadOptions {
    int minimumAge = 0;  // seconds; never negative
};

// The path of the file: home + "config/upload.ini".
std::string UploadOptionsPath(std::string_view homeDir);

// The options of the station whose home is `homeDir`, read now.
UploadOptions ReadUploadOptions(std::string_view homeDir);

}  // namespace upload
