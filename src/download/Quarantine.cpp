#include "download/Quarantine.h"

#include <cerrno>

#include "log/HVLog.h"
#include "platform/FileSystem.h"

namespace download {

std::string QuarantineDirectory(std::string_view backupDir) {
    std::string dir(backupDir);
    while (!dir.empty() && dir.back() == platform::kPathSep) dir.pop_back();
    std::size_t slash = dir.find_last_of(platform::kPathSep);
    std::string parent = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    if (dir.empty() && !backupDir.empty()) parent = std::string(backupDir);  // the root itself
    return parent + "quarantine" + platform::kPathSep;
}

int KeepInQuarantine(std::string_view module, std::string_view dir, std::string_view raw,
                     std::string_view why, const platform::Clock& clock, std::string* path) {
    std::string m(module), reason(why), directory(dir);
    platform::CreateDirectories(directory);
    platform::LocalTime t = clock.LocalNow();
    std::string stem = directory + Format("Q%04d%02d%02d%02d%02d%02d-%03d-", t.year, t.month, t.day, t.hour,
                                          t.minute, t.second, t.millisecond);
    int e = EEXIST;
    std::string file;
    for (int n = 1; e == EEXIST && n < 1000000; ++n) {
        file = stem + std::to_string(n) + ".msg";
        e = platform::CreateFileDurably(file, raw);
    }
    if (e != 0) {
        HVLog(m.c_str(), "ERR: 回执消息（%s）无法保存到隔离目录%s：%s，留在队列中", reason.c_str(),
              directory.c_str(), platform::ErrorText(e).c_str());
        return e;
    }
    HVLog(m.c_str(), "ERR: 回执消息未作为回执保存（%s），原样保存为%s", reason.c_str(), file.c_str());
    if (path) *path = file;
    return 0;
}

}  // namespace download
