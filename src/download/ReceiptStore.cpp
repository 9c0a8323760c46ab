/*
 * Gathers receipts into files in the backup directory and moves finished ones to the download
 * directory, recording each delivery. A batch calls Stage per receipt, then DeliverPrevious, then
 * GroupFiles, PlanStaged, WriteGroup and DeliverGroup for one group after another, and closes with
 * EndBatch or DropStaged; SaveReceipt is the short path for a single receipt. Stage decides which
 * segment goes where, and the group methods follow what it left in staged_. pending_ runs ahead
 * with the name staged last, while pendingWritten_ trails with the name that holds on disk, so
 * that a batch can be backed out.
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
    std::string out;
    // Room for one added CR per 32 characters and two more; a text with shorter lines merely makes
    // the string grow.
    out.reserve(text.size() + text.size() / 32 + 2);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

// The directories are joined to file names by plain concatenation throughout, so both settings
// must end in a path separator. namer_ is declared before the reference members and is therefore
// built from the parameters, not from item_ or clock_.
ReceiptStore::ReceiptStore(const settings::Station& station, const settings::MessageItem& item,
                           const platform::Clock& clock)
    : namer_(item.UpdownloadPath, clock), station_(station), item_(item), clock_(clock) {}

void ReceiptStore::Delivered(const std::string& source, const std::string& destination, bool removeSource,
                             bool planned) {
    const char* module = station_.LogModuleName.c_str();
    std::string now = logs::FormatNow(clock_);
    // the record follows the delivered name on disk, and the backup name goes only after the record
    logs::AppendProcessRecord(
        settings::LogContextOf(station_, clock_),
        logs::ProcessRecord{destination, logs::kDownloadType, now, now, logs::kDownloadSuccess});
    if (removeSource && source.compare(0, item_.BackupDir.size(), item_.BackupDir) == 0)
        linesWritten_.erase(source.substr(item_.BackupDir.size()));
    // ENOENT counts as removed, since the name is gone either way. Another error is logged, yet
    // the delivery still counts, because the receipt file already stands under its delivered name.
    if (int e = removeSource ? platform::RemoveFileDurably(source) : 0; e != 0 && e != ENOENT)
        HVLog(module, "ERR: 回执文件已交付为%s，但未能从备份目录删除%s：%s", destination.c_str(),
              source.c_str(), platform::ErrorText(e).c_str());
    ++delivered_;
    if (onDelivery) onDelivery(destination, true, planned);
}

void ReceiptStore::RenamedIn(const std::vector<std::string>& finalNames) {
    if (finalNames.empty()) return;
    const char* module = station_.LogModuleName.c_str();
    // the new names first: flushed in this order a power cut can leave a file twice, never nowhere
    int e = platform::SyncDirectory(item_.UpdownloadPath);
    std::string staging = StagingDirectory(item_.UpdownloadPath);
    // Left out when the first flush failed, so that the names leaving the staging directory are
    // not flushed ahead of the new ones. A failed flush does not stop the records below: the
    // renames themselves have been made.
    if (e == 0) e = platform::SyncDirectory(staging);
    if (e != 0)
        HVLog(module, "ERR: 下载目录未能写入磁盘：%s（未写入的交付由下次下载补上）",
              platform::ErrorText(e).c_str());
    for (const std::string& name : finalNames) {
        std::string destination = item_.UpdownloadPath + name;
        HVLog(module, "Copyfile from %s to %s", (staging + name).c_str(), destination.c_str());
        Delivered({}, destination, false, true);
    }
}

// Ends in one of three ways: nothing to hand over (file missing or empty), delivered, or failed.
// Just the last raises failures_, which is how DeliverPending tells them apart, and it leaves the
// file in the backup directory for a later try.
void ReceiptStore::DeliverName(const std::string& name) {
    const char* module = station_.LogModuleName.c_str();
    std::string source = item_.BackupDir + name;
    std::string destination = item_.UpdownloadPath + name;
    platform::FileInfo info;
    if (platform::StatFile(source, info) != 0) {
        // its receipts could not be written: there is no file to deliver, nor a failed delivery to record
        HVLog(module, "备份目录中没有回执文件%s（其回执未能写入），无需交付", source.c_str());
        return;
    }
    // The kind is checked along with the size, so an empty entry that is no regular file is not
    // deleted here but goes on to DeliverReceipt.
    if (info.kind == platform::FileKind::Regular && info.size == 0) {
        // made and not written (its batch went back): there is no receipt in it to hand over
        linesWritten_.erase(name);
        platform::RemoveFileDurably(source);
        HVLog(module, "备份目录中的回执文件%s为空，不交付，已删除", source.c_str());
        return;
    }
    int e = DeliverReceipt(source, destination, clock_);
    if (e == 0) {
        HVLog(module, "Copyfile from %s to %s", source.c_str(), destination.c_str());
        Delivered(source, destination);
        return;
    }
    HVLog(module, "ERR: error copyfile from %s to %s", source.c_str(), destination.c_str());
    if (e == ELOOP)
        HVLog(module, "ERR: 备份目录中的%s不是普通文件（链接或其他），不予交付", source.c_str());
    else
        HVLog(module, "ERR: 回执文件交付失败，留待下次交付：%s", platform::ErrorText(e).c_str());
    std::string now = logs::FormatNow(clock_);
    logs::AppendProcessRecord(
        settings::LogContextOf(station_, clock_),
        logs::ProcessRecord{name, logs::kDownloadType, now, now, "从备份目录转移到下载目录失败"});
    ++failures_;
    if (onDelivery) onDelivery(name, false, false);
}

// Recognises a backup file that already has a second hard link in the download directory. The
// delivered name differs from the backup name (second and millisecond in place of "00"), so the
// directory is searched by file identity rather than by name.
bool ReceiptStore::AlreadyDelivered(const std::string& name) {
    std::string source = item_.BackupDir + name;
    // With a single link there can be no delivered twin, which spares the directory scan for
    // ordinary leftovers.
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
        // The search pattern is wider than wanted, so the name must also end in ".tmp" and at
        // least one digit, with nothing but digits after it: ".A.ENT.tmp4711" is removed,
        // ".A.ENT.tmp" and ".A.ENT.tmp47x" stay.
        bool pid = tmp != std::string::npos && tmp + 4 < f.name.size() &&
                   f.name.find_first_not_of("0123456789", tmp + 4) == std::string::npos;
        if (f.isDirectory || !pid) continue;
        std::string path = item_.UpdownloadPath + f.name;
        if (platform::RemoveFileDurably(path) == 0)
            HVLog(station_.LogModuleName.c_str(), "删除下载目录中上次下载中断留下的临时文件%s", path.c_str());
    }
}

int ReceiptStore::LinesIn(const std::string& name) {
    // The remembered count is trusted over the disk, so whatever cuts, removes or half-writes a
    // file must drop its entry, as Delivered, WriteGroup and DropStaged do.
    if (auto known = linesWritten_.find(name); known != linesWritten_.end()) return known->second;
    std::string held;
    platform::ReadWholeFile(item_.BackupDir + name, held);
    return static_cast<int>(std::count(held.begin(), held.end(), '\n'));
}

// Adds the receipt to the last segment when the name is the same, otherwise opens a new one.
// Nothing is written here, but a new segment looks at the disk to learn whether its file exists
// already.
int ReceiptStore::Stage(std::string_view messageType, std::string_view body, StagedAt* at) {
    std::optional<std::string> name = ReceiptFileName(messageType, MinuteStamp(clock_.LocalNow()));
    if (!name) {
        HVLog(station_.LogModuleName.c_str(), "ERR: 无效的回执文件名。");
        return kReceiptUnknownType;
    }
    // The first receipt of a batch saves the name pending until now, before pending_ is
    // overwritten below; DropStaged goes back to it.
    if (staged_.empty()) pendingWritten_ = pending_;
    if (staged_.empty() || staged_.back().name != *name) {
        // the file before is finished now: one that began in this batch is written staged
        if (!staged_.empty()) staged_.back().direct = !staged_.back().appends;
        // A new segment starts in the group of the one before, so group numbers never fall along
        // staged_. The previous segment's `direct` had to be settled first, because the group
        // choice below reads it.
        Segment next{*name, {}, {}, 0, staged_.empty() ? 0 : staged_.back().group, false, false, {}};
        bool again = false;  // a file of this name is finished within the batch before this one begins
        // Example: A is on disk from before, and the batch brings A, B, A. The first A appends in
        // group 0 and B becomes direct. The second A finds the first one holding its name in group
        // 0 and moves to group 1, written after group 0 is delivered. Had A not been on disk, the
        // first A would be direct too, and one group would do.
        for (const Segment& earlier : staged_) again = again || earlier.name == *name;
        // only a file kept in the backup directory holds its name there until it is delivered
        for (const Segment& earlier : staged_)
            if (earlier.group == next.group && earlier.name == *name && !earlier.direct) ++next.group;
        // Such a file still exists while staging, but DeliverPrevious takes it away before
        // anything is written, so this segment must not count on its lines.
        bool previous = staged_.empty() ? false : *name == pendingWritten_;
        // The file pending before the batch goes on when the batch begins with its name; delivered
        // before the batch is written when another name comes first.
        if (!again && !previous) {
            // The disk is asked, not pending_, because a file whose delivery failed also stays
            // there under its name without being pending.
            next.appends = platform::FileExists(item_.BackupDir + *name);
            if (next.appends) next.linesBefore = LinesIn(*name);
        }
        staged_.push_back(std::move(next));
    }
    pending_ = *name;
    Segment& segment = staged_.back();
    std::string text(body);
    text += '\n';
    if (at)
        *at = StagedAt{*name,
                       segment.linesBefore +
                           static_cast<int>(std::count(segment.text.begin(), segment.text.end(), '\n')) + 1,
                       staged_.size() - 1};
    segment.text += InTextMode(text);
    segment.summaries.push_back(ReceiptSummary(messageType, *name, body));
    return kReceiptStored;
}

void ReceiptStore::DeliverPrevious() {
    // When the batch begins with the pending name, the file is not finished: the first segment
    // appends to it.
    if (staged_.empty() || pendingWritten_.empty() || staged_.front().name == pendingWritten_) return;
    DeliverName(pendingWritten_);
    // Emptied even if the delivery failed, so that a batch dropped later does not make this file
    // pending again.
    pendingWritten_.clear();
}

// Leaves out direct segments, which never touch the backup directory. The sizes are what the
// journal's RollBack cuts back to, so call this after the group before is delivered and before
// this one is written: a file of 1200 bytes is cut to 1200 again, one listed with 0 is removed.
std::vector<BatchFile> ReceiptStore::GroupFiles(std::size_t g) const {
    std::vector<BatchFile> files;
    for (const Segment& st : staged_) {
        if (st.group != g || st.direct) continue;
        platform::FileInfo info;
        std::uint64_t size = platform::StatFile(item_.BackupDir + st.name, info) == 0 ? info.size : 0;
        files.push_back(BatchFile{st.name, size});
    }
    return files;
}

std::vector<std::string> ReceiptStore::PlanStaged(std::size_t g) {
    std::vector<std::string> names;
    namer_.Forget();
    for (Segment& st : staged_) {
        if (st.group != g || !st.direct) continue;
        // Without a name the segment keeps an empty stagedName, which WriteGroup turns into a
        // failure before writing it.
        st.stagedName = namer_.Next(st.name);
        if (!st.stagedName.empty()) names.push_back(st.stagedName);
    }
    return names;
}

std::string ReceiptStore::StagedPath(std::size_t segment) const {
    if (segment >= staged_.size() || !staged_[segment].direct || staged_[segment].stagedName.empty())
        return {};
    return item_.UpdownloadPath + staged_[segment].stagedName;
}

int ReceiptStore::WriteGroup(std::size_t g) {
    const char* module = station_.LogModuleName.c_str();
    bool staged = false;
    for (const Segment& st : staged_) {
        if (st.group != g) continue;
        if (st.direct) {
            std::string path = StagingDirectory(item_.UpdownloadPath) + st.stagedName;
            // EEXIST stands in for "no final name could be chosen", so that this case takes the
            // same error path as a failed write.
            int e =
                st.stagedName.empty() ? EEXIST : WriteStaged(item_.UpdownloadPath, st.stagedName, st.text);
            if (e != 0) {
                HVLog(module, "ERR: open rcv_file error,filename = %s!", st.name.c_str());
                HVLog(module, "ERR: 回执未能写入%s：%s", path.c_str(), platform::ErrorText(e).c_str());
                return kReceiptNotStored;
            }
            staged = true;
            continue;
        }
        std::string path = item_.BackupDir + st.name;
        if (int e = platform::AppendToFileDurably(path, st.text)) {
            // After a failed append the remembered count can't be relied on; the next use counts
            // the file itself.
            linesWritten_.erase(st.name);
            HVLog(module, "ERR: open rcv_file error,filename = %s!", st.name.c_str());
            HVLog(module, "ERR: 回执未能写入%s：%s", path.c_str(), platform::ErrorText(e).c_str());
            return kReceiptNotStored;
        }
        linesWritten_[st.name] =
            st.linesBefore + static_cast<int>(std::count(st.text.begin(), st.text.end(), '\n'));
    }
    // the staged files' names, flushed once for all of them before the group is noted as stored
    if (staged)
        if (int e = platform::SyncDirectory(StagingDirectory(item_.UpdownloadPath))) {
            HVLog(module, "ERR: 回执未能写入%s：%s", StagingDirectory(item_.UpdownloadPath).c_str(),
                  platform::ErrorText(e).c_str());
            return kReceiptNotStored;
        }
    // Comes last, once all files of the group are flushed, so a group that failed leaves no
    // check-log lines for its receipts.
    for (const Segment& st : staged_)
        if (st.group == g)
            for (const std::string& line : st.summaries) logs::WriteCheckLog(station_.HomeDir, clock_, line);
    return kReceiptStored;
}

void ReceiptStore::DeliverGroup(std::size_t g) {
    if (staged_.empty()) return;
    const char* module = station_.LogModuleName.c_str();
    std::vector<std::string> renamed;  // in order, flushed and recorded together
    // Stops before the batch's last segment, which is still being collected and stays pending,
    // whatever its group.
    for (std::size_t i = 0; i + 1 < staged_.size(); ++i) {
        Segment& st = staged_[i];
        if (st.group != g) continue;
        if (!st.direct) {
            // Files renamed so far are flushed and recorded before this one, which keeps the
            // process records in the order the files were finished.
            RenamedIn(renamed);
            renamed.clear();
            DeliverName(st.name);
            continue;
        }
        // A copy, because RenameStagedIn may change it when the name is taken; stagedName keeps
        // the planned name for the log and the failure callback.
        std::string finalName = st.stagedName;
        if (int e = RenameStagedIn(item_.UpdownloadPath, finalName); e != 0) {
            // whole in the staging directory: the next pass renames it in (FinishStaged)
            HVLog(module, "ERR: error copyfile from %s to %s",
                  (StagingDirectory(item_.UpdownloadPath) + st.stagedName).c_str(),
                  (item_.UpdownloadPath + st.stagedName).c_str());
            HVLog(module, "ERR: 回执文件交付失败，留待下次交付：%s", platform::ErrorText(e).c_str());
            std::string now = logs::FormatNow(clock_);
            logs::AppendProcessRecord(settings::LogContextOf(station_, clock_),
                                      logs::ProcessRecord{st.stagedName, logs::kDownloadType, now, now,
                                                          "从备份目录转移到下载目录失败"});
            ++failures_;
            if (onDelivery) onDelivery(st.stagedName, false, true);
            continue;
        }
        if (finalName != st.stagedName)
            HVLog(module, "回执文件%s在下载目录中已有同名文件，改名为%s交付", st.stagedName.c_str(),
                  finalName.c_str());
        renamed.push_back(finalName);
    }
    RenamedIn(renamed);
    // The pending file is part of the last group. With two groups, nothing is pending on disk
    // after group 0, and a batch dropped then must leave pending_ empty; after group 1 it is the
    // batch's last name.
    pendingWritten_ = g + 1 == Groups() ? pending_ : std::string();
}

void ReceiptStore::EndBatch() {
    staged_.clear();
    pendingWritten_ = pending_;
}

void ReceiptStore::DropStaged() {
    // Done before the check for an empty batch, so the counts are dropped even when nothing is
    // staged.
    linesWritten_.clear();  // what a backed-out batch wrote is cut back: count the files anew
    if (staged_.empty()) return;
    staged_.clear();
    pending_ = pendingWritten_;
}

// The name is given up even when the delivery fails; the file then waits in the backup directory
// for DeliverLeftovers or for a receipt of the same name. A missing or empty file counts as
// success, since DeliverName records no failure for it.
bool ReceiptStore::DeliverPending() {
    if (pending_.empty()) return true;
    int before = failures_;
    DeliverName(pending_);
    pending_.clear();
    pendingWritten_.clear();
    return failures_ == before;
}

void ReceiptStore::FinishStagedDeliveries() {
    const char* module = station_.LogModuleName.c_str();
    for (const StagedDelivery& d : FinishStaged(item_.BackupDir, item_.UpdownloadPath)) {
        if (d.error != 0) {
            HVLog(module, "ERR: 上次下载未完成交付的回执文件%s无法移入下载目录：%s", d.destination.c_str(),
                  platform::ErrorText(d.error).c_str());
            // No Delivered call for this one, so it is neither recorded as a success nor counted
            // in the result of DeliverLeftovers.
            ++failures_;
            continue;
        }
        HVLog(module, "上次下载未完成交付的回执文件%s，现在交付", d.destination.c_str());
        bool planned = d.source.empty();  // written staged: its receipts were noted with its name
        HVLog(module, "Copyfile from %s to %s",
              (planned ? StagingDirectory(item_.UpdownloadPath) : d.source).c_str(), d.destination.c_str());
        Delivered(d.source, d.destination, d.sourceHeldIt, planned);
    }
}

int ReceiptStore::DeliverLeftovers() {
    int before = delivered_;
    // Runs before the backup directory is listed, so that files it completes and removes there
    // don't turn up again as leftovers.
    FinishStagedDeliveries();
    std::vector<platform::FileInfo> files;
    if (platform::FindFiles(item_.BackupDir, "*", files) != 0) return delivered_ - before;
    std::vector<std::string> names;
    for (const platform::FileInfo& f : files) {
        if (f.isDirectory || f.name == pending_ || !IsReceiptFileName(f.name)) continue;
        if (f.kind != platform::FileKind::Regular) {
            HVLog(station_.LogModuleName.c_str(), "ERR: 备份目录中的%s不是普通文件（链接或其他），不予交付",
                  f.name.c_str());
            continue;
        }
        names.push_back(f.name);
    }
    // the minute stamp follows the five letters of every name
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        // Sorting on the whole name would order by the leading letters first. Skipping five
        // compares "20260506093000.ENT", so the minute decides, then the extension, then the full
        // name. IsReceiptFileName has already ruled out names too short for substr(5).
        return std::pair(a.substr(5), a) < std::pair(b.substr(5), b);
    });
    RemoveTemporaries();
    // Set aside during the loop, so Pending() is empty for an onDelivery handler that asks, and
    // put back afterwards.
    std::string pending = std::move(pending_);
    for (const std::string& name : names) {
        if (AlreadyDelivered(name)) continue;
        HVLog(station_.LogModuleName.c_str(), "备份目录中有上次下载未交付的回执文件%s，现在交付",
              name.c_str());
        DeliverName(name);
    }
    pending_ = std::move(pending);
    return delivered_ - before;
}

// A batch of one: a single segment is always in group 0 and never direct, so no names are planned
// and there is nothing for DeliverGroup to do. Not to be mixed with an open batch, whose staged
// receipts EndBatch would discard.
int ReceiptStore::SaveReceipt(std::string_view messageType, std::string_view body) {
    int r = Stage(messageType, body);
    if (r != kReceiptStored) return r;
    DeliverPrevious();
    r = WriteGroup(0);
    EndBatch();  // one that failed keeps its name pending
    return r;
}

}  // namespace download
