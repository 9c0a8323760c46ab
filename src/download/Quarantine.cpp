#include "download/Quarantine.h"

#include <cerrno>
#include <vector>

#include "log/HVLog.h"
#include "platform/DurableFile.h"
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
    // Written whole under a hidden name first and then linked under its own, so that a pass killed
    // while writing a long message leaves no partial message file (only a hidden one, removed by the
    // next pass).
    std::string temporary = platform::TemporaryPathFor(stem + "msg");
    platform::RemoveFile(temporary);
    int e = platform::CreateFileDurably(temporary, raw);
    std::string file;
    if (e == 0) {
        e = EEXIST;
        for (int n = 1; e == EEXIST && n < 1000000; ++n) {
            file = stem + std::to_string(n) + ".msg";
            e = platform::LinkFileDurably(temporary, file);
            // a file system without hard links: written under its name directly, as before
            if (e == EPERM || e == ENOTSUP || e == EOPNOTSUPP) e = platform::CreateFileDurably(file, raw);
        }
    }
    platform::RemoveFileDurably(temporary);
    if (e != 0) {
        HVLog(m.c_str(), "ERR: 回执消息（%s）无法保存到隔离目录%s：%s，留在队列中", reason.c_str(),
              directory.c_str(), platform::ErrorText(e).c_str());
        return e;
    }
    HVLog(m.c_str(), "ERR: 回执消息未作为回执保存（%s），原样保存为%s", reason.c_str(), file.c_str());
    if (path) *path = file;
    return 0;
}

int RemoveQuarantineTemporaries(std::string_view module, std::string_view dir) {
    std::vector<platform::FileInfo> files;
    if (platform::FindFiles(dir, ".Q*.tmp*", files) != 0) return 0;
    int removed = 0;
    for (const platform::FileInfo& f : files) {
        std::string path = std::string(dir) + f.name;
        if (f.isDirectory || platform::RemoveFileDurably(path) != 0) continue;
        HVLog(std::string(module).c_str(), "删除隔离目录中上次下载中断留下的临时文件%s", path.c_str());
        ++removed;
    }
    return removed;
}

}  // namespace download
