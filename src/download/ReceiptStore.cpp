/*
 * Collects receipts into one backup file per type and minute and links each finished file into the
 * download directory. Stage keeps texts in memory, WriteStaged appends them to the backup files,
 * and DeliverFinished and DeliverPending send files out through DeliverName. pending_ names the
 * file still being filled, finished_ those complete but not yet sent; a name moves from the first
 * to the second when a receipt of another name is staged. In a batch WriteStaged has to come
 * before DeliverFinished, since a finished file's text may still be in memory.
 */
#include "download/ReceiptStore.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "download/ReceiptNames.h"
#include "log/CheckLog.h"
#include "log/HVLog.h"
#include "log/ProcessRecord.h"
#include "log/TimeText.h"
#include "platform/DurableFile.h"
#include "platform/FileSystem.h"

namespace download {
namespace {

// Text mode as the receipt files are read on Windows: every LF on disk is CR LF.
std::string InTextMode(std::string_view text) {
    // A CR is added even where the text has one before its LF. The number of LFs stays the same,
    // which the line counts in Stage rely on.
    std::string out;
    out.reserve(text.size() + text.size() / 32 + 2);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

constexpr int kMillisecondNames = 10000;  // what the four digits of the final name hold

}  // namespace

// Each try applies FinalName to the untouched destination, because FinalName cuts six characters
// off whatever it is given; destination is set only on the way out. Second 7 and millisecond 45
// give a name ending in "070045.ENT", and if that is taken, "070046.ENT".
int DeliverReceipt(std::string_view source, std::string& destination, const platform::Clock& clock) {
    platform::LocalTime t = clock.LocalNow();
    int ms = t.millisecond;
    for (int tries = 0; tries < kMillisecondNames; ++tries, ms = (ms + 1) % kMillisecondNames) {
        std::string target = FinalName(destination, t.second, ms);
        int e = platform::LinkFileDurably(source, target);
        if (e == EEXIST) continue;
        destination = target;
        return e;
    }
    destination = FinalName(destination, t.second, ms);
    return EEXIST;
}

ReceiptStore::ReceiptStore(const settings::Station& station, const settings::MessageItem& item,
                           const platform::Clock& clock)
    : station_(station), item_(item), clock_(clock) {}

// A pass killed before the removal leaves the file under both names. The next pass finds that in
// AlreadyDelivered and comes through here again, so the record may be written twice.
void ReceiptStore::Delivered(const std::string& source, const std::string& destination) {
    const char* module = station_.LogModuleName.c_str();
    std::string now = logs::FormatNow(clock_);
    // the record follows the delivered name on disk, and the backup name goes only after the record
    logs::AppendProcessRecord(
        settings::LogContextOf(station_, clock_),
        logs::ProcessRecord{destination, logs::kDownloadType, now, now, logs::kDownloadSuccess});
    if (source.compare(0, item_.BackupDir.size(), item_.BackupDir) == 0)
        linesWritten_.erase(source.substr(item_.BackupDir.size()));
    // A failed removal does not undo the delivery: it is still counted and reported as done.
    if (int e = platform::RemoveFileDurably(source))
        HVLog(module, "ERR: 回执文件已交付为%s，但未能从备份目录删除%s：%s", destination.c_str(),
              source.c_str(), platform::ErrorText(e).c_str());
    ++delivered_;
    if (onDelivery) onDelivery(destination, true);
}

void ReceiptStore::Deliver() {
    DeliverName(pending_);
}

void ReceiptStore::DeliverName(const std::string& name) {
    const char* module = station_.LogModuleName.c_str();
    std::string source = item_.BackupDir + name;
    std::string destination = item_.UpdownloadPath + name;
    if (!platform::FileExists(source)) {
        // its receipts could not be written: there is no file to deliver, nor a failed delivery to record
        HVLog(module, "备份目录中没有回执文件%s（其回执未能写入），无需交付", source.c_str());
        return;
    }
    int e = DeliverReceipt(source, destination, clock_);
    if (e == 0) {
        HVLog(module, "Copyfile from %s to %s", source.c_str(), destination.c_str());
        Delivered(source, destination);
        return;
    }
    HVLog(module, "ERR: error copyfile from %s to %s", source.c_str(), destination.c_str());
    if (e == EXDEV)
        HVLog(module, "ERR: 备份目录%s与下载目录%s不在同一文件系统，回执文件无法原子交付，留在备份目录",
              item_.BackupDir.c_str(), item_.UpdownloadPath.c_str());
    else
        HVLog(module, "ERR: %s", platform::ErrorText(e).c_str());
    // The backup file is left as it is, so DeliverLeftovers can try it again in a later pass. The
    // record carries the bare name, as no final name was made.
    std::string now = logs::FormatNow(clock_);
    logs::AppendProcessRecord(
        settings::LogContextOf(station_, clock_),
        logs::ProcessRecord{name, logs::kDownloadType, now, now, "从备份目录转移到下载目录失败"});
    ++failures_;
    if (onDelivery) onDelivery(name, false);
}

// The delivered name cannot be worked out from the backup name, since it holds the second and
// millisecond of that delivery; the files in the download directory are therefore compared by
// identity. A link count below 2 means there is no second name and spares the search.
bool ReceiptStore::AlreadyDelivered(const std::string& name) {
    std::string source = item_.BackupDir + name;
    if (platform::LinkCount(source) < 2) return false;
    std::vector<platform::FileInfo> files;
    platform::FindFiles(item_.UpdownloadPath, "*", files);
    for (const platform::FileInfo& f : files) {
        std::string delivered = item_.UpdownloadPath + f.name;
        if (f.isDirectory || !platform::SameFile(source, delivered)) continue;
        HVLog(station_.LogModuleName.c_str(), "备份目录中的回执文件%s已交付为%s，现在从备份目录删除",
              name.c_str(), delivered.c_str());
        Delivered(source, delivered);
        return true;
    }
    return false;
}

void ReceiptStore::RemoveTemporaries() {
    std::vector<platform::FileInfo> files;
    if (platform::FindFiles(item_.UpdownloadPath, ".*.tmp*", files) != 0) return;
    for (const platform::FileInfo& f : files) {
        std::size_t tmp = f.name.rfind(".tmp");
        // Only digits may follow the last ".tmp", and at least one: ".A.tmp123" goes, ".A.tmp" and
        // ".A.tmp12x" stay.
        bool pid = tmp != std::string::npos && tmp + 4 < f.name.size() &&
                   f.name.find_first_not_of("0123456789", tmp + 4) == std::string::npos;
        if (f.isDirectory || !pid) continue;
        std::string path = item_.UpdownloadPath + f.name;
        if (platform::RemoveFileDurably(path) == 0)
            HVLog(station_.LogModuleName.c_str(), "删除下载目录中上次下载中断留下的临时文件%s", path.c_str());
    }
}

void ReceiptStore::Finish(const std::string& name) {
    if (std::find(finished_.begin(), finished_.end(), name) == finished_.end()) finished_.push_back(name);
}

void ReceiptStore::DeliverFinished() {
    // The list is emptied before the first delivery, and a name that fails is not put back: its
    // file waits in the backup directory.
    std::vector<std::string> names = std::move(finished_);
    finished_.clear();
    for (const std::string& name : names)
        if (name != pending_) DeliverName(name);
}

int ReceiptStore::Stage(std::string_view messageType, std::string_view body, StagedAt* at) {
    std::optional<std::string> name = ReceiptFileName(messageType, MinuteStamp(clock_.LocalNow()));
    if (!name) {
        HVLog(station_.LogModuleName.c_str(), "ERR: 无效的回执文件名。");
        return kReceiptUnknownType;
    }
    // Saved at the first receipt of a batch only, so that DropStaged goes back to before the whole
    // batch and not just before its last receipt.
    if (staged_.empty()) {
        pendingBefore_ = pending_;
        finishedBefore_ = finished_;
    }
    // With A pending, a receipt for B makes finished_ [A] and pending_ B. If A then comes again,
    // finished_ becomes [A, B], the erase below leaves [B], and A is pending once more.
    if (!pending_.empty() && pending_ != *name) Finish(pending_);
    // the same type and minute again within the batch: its file is not delivered yet and takes it on
    finished_.erase(std::remove(finished_.begin(), finished_.end(), *name), finished_.end());
    pending_ = *name;
    // From here on the receipt's entry has to be staged_.back(), which the code below appends to;
    // an entry from earlier in the batch is moved to the end for that.
    if (staged_.empty() || staged_.back().name != *name) {
        auto same =
            std::find_if(staged_.begin(), staged_.end(), [&](const Staged& st) { return st.name == *name; });
        if (same == staged_.end()) {
            // a file the pass takes on (an earlier batch's, or the same minute after a restart) already
            // holds lines
            int lines = 0;
            if (auto known = linesWritten_.find(*name); known != linesWritten_.end()) {
                lines = known->second;
            } else {
                std::string held;
                platform::ReadWholeFile(item_.BackupDir + *name, held);
                lines = static_cast<int>(std::count(held.begin(), held.end(), '\n'));
            }
            staged_.push_back(Staged{*name, {}, {}, lines});
        } else {
            Staged moved = std::move(*same);
            staged_.erase(same);
            staged_.push_back(std::move(moved));
        }
    }
    std::string text(body);
    text += '\n';
    if (at)
        *at = StagedAt{*name, staged_.back().linesBefore +
                                  static_cast<int>(std::count(staged_.back().text.begin(),
                                                              staged_.back().text.end(), '\n')) +
                                  1};
    staged_.back().text += InTextMode(text);
    // The summary is cut from the body as received; the added CRs would shift the offsets of its
    // key fields.
    staged_.back().summaries.push_back(ReceiptSummary(messageType, *name, body));
    return kReceiptStored;
}

// Needs to be called before WriteStaged, which empties staged_ and makes the files grow.
std::vector<BatchFile> ReceiptStore::StagedFiles() const {
    std::vector<BatchFile> files;
    for (const Staged& st : staged_) {
        platform::FileInfo info;
        std::uint64_t size = platform::StatFile(item_.BackupDir + st.name, info) == 0 ? info.size : 0;
        files.push_back(BatchFile{st.name, size});
    }
    return files;
}

int ReceiptStore::WriteStaged() {
    const char* module = station_.LogModuleName.c_str();
    // Taken out of the member first, so nothing stays staged on the failure return either.
    std::vector<Staged> staged = std::move(staged_);
    staged_.clear();
    for (const Staged& st : staged) {
        std::string path = item_.BackupDir + st.name;
        if (int e = platform::AppendToFileDurably(path, st.text)) {
            // The count is forgotten along with the failed append; the next Stage for this name
            // reads the file to count again.
            linesWritten_.erase(st.name);
            HVLog(module, "ERR: open rcv_file error,filename = %s!", st.name.c_str());
            HVLog(module, "ERR: 回执未能写入%s：%s", path.c_str(), platform::ErrorText(e).c_str());
            return kReceiptNotStored;
        }
        linesWritten_[st.name] =
            st.linesBefore + static_cast<int>(std::count(st.text.begin(), st.text.end(), '\n'));
    }
    // A second loop, so that no receipt gets a check-log line unless every file of the batch was
    // written.
    for (const Staged& st : staged)
        for (const std::string& line : st.summaries) logs::WriteCheckLog(station_.HomeDir, clock_, line);
    return kReceiptStored;
}

void ReceiptStore::DropStaged() {
    linesWritten_.clear();  // what a backed-out batch wrote is cut back: count the files anew
    if (staged_.empty()) return;
    staged_.clear();
    // If the batch had turned pending A into finished A and pending B, A is pending again and B is
    // forgotten.
    pending_ = pendingBefore_;
    finished_ = finishedBefore_;
}

bool ReceiptStore::DeliverPending() {
    DeliverFinished();
    if (pending_.empty()) return true;
    // Read after DeliverFinished, so the result speaks for the pending file alone. A missing
    // backup file adds no failure and counts as success.
    int before = failures_;
    Deliver();
    // Cleared after a failed delivery too; the file itself is still in the backup directory.
    pending_.clear();
    return failures_ == before;
}

int ReceiptStore::DeliverLeftovers() {
    std::vector<platform::FileInfo> files;
    if (platform::FindFiles(item_.BackupDir, "*", files) != 0) return 0;
    std::vector<std::string> names;
    for (const platform::FileInfo& f : files)
        if (!f.isDirectory && f.name != pending_ && IsReceiptFileName(f.name)) names.push_back(f.name);
    // the minute stamp follows the five letters of every name
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Compares from the stamp on, so the minute decides before the type does; the whole name
        // settles what is left equal.
        return std::pair(a.substr(5), a) < std::pair(b.substr(5), b);
    });
    RemoveTemporaries();
    // Deliver works on pending_, so the member is lent to each leftover in turn and given back
    // after the loop.
    std::string pending = std::move(pending_);
    int before = delivered_;
    for (const std::string& name : names) {
        if (AlreadyDelivered(name)) continue;
        HVLog(station_.LogModuleName.c_str(), "备份目录中有上次下载未交付的回执文件%s，现在交付",
              name.c_str());
        pending_ = name;
        Deliver();
    }
    pending_ = std::move(pending);
    // Includes the files AlreadyDelivered only recorded and removed, as Delivered counts those as
    // well.
    return delivered_ - before;
}

// A batch of one. The file this receipt finishes got its text in earlier calls, so it can go out
// before the write, and it does so even if the write then fails.
int ReceiptStore::SaveReceipt(std::string_view messageType, std::string_view body) {
    int r = Stage(messageType, body);
    if (r != kReceiptStored) return r;
    // a file finished by this receipt goes first, as it did before batches
    DeliverFinished();
    return WriteStaged();
}

}  // namespace download
