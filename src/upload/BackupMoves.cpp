/*
 * Collects renames and settles them as a group: Move renames at once and queues the directories
 * with the callback, and Flush syncs those directories and then reports to each callback.
 * Callbacks run only from Flush, so moves still queued when the object is destroyed are never
 * reported.
 */
#include "upload/BackupMoves.h"

#include <algorithm>
#include <map>

#include "log/HVLog.h"
#include "platform/DurableFile.h"
#include "platform/FileSystem.h"
#include "upload/FlatFileMove.h"
#include "upload/FlatFileName.h"

namespace upload {

int BackupMoves::Move(std::string_view fullPath, std::string_view targetDir, const platform::Clock& clock,
                      Settled settled, std::string* movedTo) {
    std::string to;
    int moved = MoveFlatFile(module_, fullPath, targetDir, clock, &to, false);
    if (moved == kNotMoved) return moved;
    // The target is taken from the path the file really got, not from `targetDir`.
    waiting_.push_back(
        Pending{platform::DirectoryPart(to), platform::DirectoryPart(fullPath), std::move(settled)});
    if (movedTo) *movedTo = to;
    return moved;
}

void BackupMoves::Flush() {
    if (waiting_.empty()) return;
    std::vector<Pending> group;
    group.swap(waiting_);  // a `settled` that moves again starts a group of its own
    // a directory whose flush failed leaves every move through it undecided
    std::map<std::string, int> flushed;
    // Remembers each directory's result, so a failure is logged once per Flush. Three moves from U
    // to B cost two syncs.
    auto flush = [&](const std::string& dir) {
        auto at = flushed.find(dir);
        if (at == flushed.end()) {
            at = flushed.emplace(dir, platform::SyncDirectory(dir)).first;
            if (at->second != 0)
                HVLog(module_.c_str(), "ERR: 平文件备份目录%s未能写入磁盘，原因：%s", ShownPath(dir).c_str(),
                      platform::ErrorText(at->second).c_str());
        }
        return at->second == 0;
    };
    std::vector<bool> durable(group.size(), true);
    for (std::size_t i = 0; i < group.size(); ++i) durable[i] = flush(group[i].target);
    // flush stands first in the && so that the source is synced even when the target's flush
    // failed.
    for (std::size_t i = 0; i < group.size(); ++i)
        if (group[i].source != group[i].target) durable[i] = flush(group[i].source) && durable[i];
    for (std::size_t i = 0; i < group.size(); ++i) group[i].settled(durable[i]);
}

}  // namespace upload
