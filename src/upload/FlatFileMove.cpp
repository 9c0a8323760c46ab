/*
 * Builds the dated target path, tries one rename and, only when that name is taken, goes on under
 * longer names. Any other error, on the first try or a later one, falls through to the single
 * failure log at the end. The rename function is chosen once, so retries are flushed or unflushed
 * just like the first attempt.
 */
#include "upload/FlatFileMove.h"

#include <cerrno>
#include <random>

#include "log/HVLog.h"
#include "platform/DurableFile.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "upload/FlatFileName.h"

namespace upload {

int MoveFlatFile(std::string_view module, std::string_view fullPath, std::string_view targetDir,
                 const platform::Clock& clock, std::string* movedTo, bool flushed) {
    std::string m(module), source(fullPath);
    std::string dir = platform::DayDirectory(targetDir, clock.LocalNow());
    // one level; one that cannot be made is passed over (the rename then fails and says why)
    platform::CreateDirectoryDurably(dir);
    // A bare name has no separator and is appended whole; otherwise only the part after the last
    // separator is kept.
    std::size_t slash = source.find_last_of(platform::kPathSep);
    std::string target = dir + (slash == std::string::npos ? source : source.substr(slash + 1));

    auto move = flushed ? platform::MoveFileDurably : platform::MoveFileUnflushed;
    int error = move(source, target);
    if (error == 0) {
        HVLog(m.c_str(), "平文件备份【%s】->【%s】成功", ShownPath(source).c_str(),
              ShownPath(target).c_str());
        if (movedTo) *movedTo = target;
        return kMoved;
    }
    if (error == EEXIST) {
        std::minstd_rand random(static_cast<std::minstd_rand::result_type>(clock.Now()));
        // Suffixes pile up on repeated collisions: a.ENT, a.ENT.123, then a.ENT.123.456.
        while (error == EEXIST) {
            target += "." + std::to_string(random());
            error = move(source, target);
        }
        if (error == 0) {
            if (movedTo) *movedTo = target;
            return kMovedRenamed;
        }
    }
    HVLog(m.c_str(), "ERR: 平文件备份失败【%s】->【%s】，原因：%s", ShownPath(source).c_str(),
          ShownPath(target).c_str(), platform::ErrorText(error).c_str());
    return kNotMoved;
}

}  // namespace upload
