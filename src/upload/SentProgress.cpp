/*
 * Keeps the send progress of flat files in one of two stores, chosen by what Load finds: messages
 * on an MQ queue, mirrored in queue_, or the journal file_. On the queue, a note goes through
 * StageInUnit, the commit and then Committed, so the mirror changes only after MQ has accepted the
 * unit. Removals move from forgets_ to forgetsStaged_ when staged, and UnitBackedOut moves them
 * back. Load must run first, as it sets onQueue_, which the other calls branch on.
 */
#include "upload/SentProgress.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/FileSystem.h"

namespace upload {

SentProgress::SentProgress(std::string_view homeDir, transport::Transport& transport,
                           std::string_view profile)
    : transport_(transport), profile_(profile), file_(homeDir), queue_(homeDir) {}

std::string SentProgress::KeyOf(std::string_view path) {
    // Three FNV-1a digests from different starts fill MQ's 24 bytes; two paths that met on all of
    // them would only share a note, which the file identity and hash checks then refuse: sent again,
    // never skipped.
    std::string key;
    for (std::uint64_t start : {std::uint64_t{kPrefixHashStart}, std::uint64_t{0x84222325cbf29ce4ull},
                                std::uint64_t{0x9e3779b97f4a7c15ull}}) {
        std::uint64_t h = PrefixHash(start, path);
        // Lowest byte first, by shifts, so the key does not depend on the machine's byte order: 3
        // digests of 8 bytes give 24.
        for (int i = 0; i < 8; ++i) key.push_back(static_cast<char>((h >> (8 * i)) & 0xff));
    }
    return key;
}

std::string SentProgress::Where() const {
    return onQueue_ ? "进度队列" : file_.Path();
}

int SentProgress::Load(const std::vector<std::string>& uploadDirs, std::string_view stamp,
                       std::vector<std::string>& problems) {
    problems.clear();
    std::vector<std::string> notes;
    int r = transport_.ExpReadProgress(profile_, notes);
    // Negative stops the load before the journal is touched; 0 means the notes are on the queue,
    // and a positive result leaves the journal in charge.
    if (r < 0) return kProgressUnreadable;
    onQueue_ = r == 0;
    queue_.Adopt(notes);
    SentJournal::Damage damage;
    int result = file_.Load(stamp, &damage);
    if (damage.oldForm > 0)
        problems.push_back("已发送平文件记录" + file_.Path() + "中有" + std::to_string(damage.oldForm) +
                           "条旧格式记录，不能确认是哪个文件，相应文件将从第1行发送");
    if (damage.unreadable > 0)
        problems.push_back(
            "ERR: 已发送平文件记录" + file_.Path() + "中有" + std::to_string(damage.unreadable) +
            "行无法识别，" +
            (damage.setAsideAs.empty() ? std::string("未能另存")
                                       : "已另存为" + damage.setAsideAs + "，其余记录照用") +
            (damage.setAsideError ? "（" + platform::ErrorText(damage.setAsideError) + "）" : ""));
    std::vector<std::string> refused = file_.KeepOnlyInside(uploadDirs);
    for (const std::string& path : refused)
        problems.push_back("ERR: 已发送平文件记录" + file_.Path() + "中的路径" + path +
                           "不在上载目录内，不予采用");
    if (!refused.empty() && result == 0) file_.Rewrite();  // said once, not at every pattern run
    // foreign paths are refused before any is looked at on disk
    if (result != 0) {
        problems.push_back("ERR: 读取已发送平文件记录" + file_.Path() + "出错：" +
                           platform::ErrorText(result));
    } else if (int dropped = file_.DropStale(); dropped < 0) {
        problems.push_back("ERR: 更新已发送平文件记录" + file_.Path() + "出错：" +
                           platform::ErrorText(-dropped));
    }
    std::vector<std::string> foreign = queue_.KeepOnlyInside(uploadDirs);
    for (const std::string& path : foreign)
        problems.push_back("ERR: 发送进度队列中的路径" + path + "不在上载目录内，不予采用，已删去");
    // Stale and foreign notes leave the queue in one unit of their own. The stale ones stay in
    // queue_ until the commit succeeded; the foreign ones were already taken out by
    // KeepOnlyInside, so dropping them again does nothing.
    if (onQueue_) {
        std::vector<std::string> stale = queue_.StalePaths();
        stale.insert(stale.end(), foreign.begin(), foreign.end());
        for (const std::string& path : stale)
            if (transport_.ExpForgetProgressInUnit(profile_, KeyOf(path)) != 0) return kProgressUnreadable;
        if (!stale.empty() && transport_.ExpCommit() != 0) return kProgressUnreadable;
        for (const std::string& path : stale) queue_.Drop(path);
    }
    return result;
}

std::optional<SentPart> SentProgress::Sent(std::string_view path, const platform::FileStatus& status) const {
    // A queue note for the path settles the answer even when it does not fit the file: falling
    // back to the journal could bring up an older note for the same path.
    if (onQueue_ && queue_.Holds(path)) return queue_.Sent(path, status);
    return file_.Sent(path, status);
}

void SentProgress::UnitBackedOut() {
    // The removals did not take effect, so they go back to waiting and are staged again with the
    // next unit.
    forgets_.insert(forgets_.end(), forgetsStaged_.begin(), forgetsStaged_.end());
    forgetsStaged_.clear();
}

int SentProgress::StageForgets() {
    for (const std::string& path : forgets_)
        if (transport_.ExpForgetProgressInUnit(profile_, KeyOf(path)) != 0) {
            UnitBackedOut();
            return -1;
        } else {
            forgetsStaged_.push_back(path);
        }
    // Emptied only when every removal was staged; each is by then in forgetsStaged_ until the unit
    // commits or is backed out.
    forgets_.clear();
    return 0;
}

int SentProgress::StageInUnit(const SentPart& part) {
    if (!onQueue_) return 0;
    // a note that could not be read back is not written: its lines may go out again, never be skipped
    if (part.path.empty() || part.path.find_first_of("\t\r\n") != std::string::npos) return 0;
    // removals first: a path forgotten and noted anew in one unit keeps its new note
    std::erase(forgets_, part.path);
    if (StageForgets() != 0) return -1;
    if (transport_.ExpNoteProgressInUnit(profile_, KeyOf(part.path), SentJournal::NoteText(part)) != 0) {
        UnitBackedOut();
        return -1;
    }
    return 0;
}

int SentProgress::Committed(const SentPart& part) {
    if (!onQueue_) return file_.Record(part);
    // Old notes are dropped before the new one is remembered. The other way round, a path
    // forgotten and noted again in one unit would lose its new note in memory.
    for (const std::string& path : forgetsStaged_) queue_.Drop(path);
    forgetsStaged_.clear();
    queue_.Remember(part);
    return 0;
}

int SentProgress::Record(const SentPart& part) {
    if (!onQueue_) return file_.Record(part);
    // StageInUnit also stages the waiting removals, so this commit carries them as well.
    if (StageInUnit(part) != 0) return -1;
    if (transport_.ExpCommit() != 0) {
        UnitBackedOut();
        return -1;
    }
    return Committed(part);
}

int SentProgress::Forget(std::string_view path) {
    // Queued once per path, and only if the queue holds a note. queue_ keeps it until the removal
    // is committed. The journal's own note goes at once in either mode, as the file may hold one
    // from before the queue was used.
    if (onQueue_ && queue_.Holds(path) && std::find(forgets_.begin(), forgets_.end(), path) == forgets_.end())
        forgets_.emplace_back(path);
    return file_.Forget(path);
}

int SentProgress::Flush() {
    // With nothing waiting there is no commit; removals already staged in an open unit are settled
    // by that unit's own Committed or UnitBackedOut.
    if (!onQueue_ || forgets_.empty()) return 0;
    if (StageForgets() != 0) return -1;
    if (transport_.ExpCommit() != 0) {
        UnitBackedOut();
        return -1;
    }
    for (const std::string& path : forgetsStaged_) queue_.Drop(path);
    forgetsStaged_.clear();
    return 0;
}

}  // namespace upload
