#include "download/ReceiveJournal.h"

#include <cerrno>
#include <charconv>

#include "download/ReceiptDelivery.h"
#include "download/ReceiptNames.h"
#include "platform/Clock.h"
#include "platform/DurableFile.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "trace/TraceIndex.h"

namespace download {

std::string HexId(std::string_view messageId) {
    return trace::MessageIdText(messageId);
}

ReceiveJournal::ReceiveJournal(std::string_view homeDir) {
    path_ = platform::HomeLayout(homeDir).ReceiveJournal();
}

namespace {

bool IsHex(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789ABCDEFabcdef") == std::string_view::npos;
}

}  // namespace

int ReceiveJournal::Load() {
    prepared_ = false;
    files_.clear();
    messages_.clear();
    carried_.clear();
    staged_.clear();
    stored_.clear();
    setAside_.clear();
    cut_ = false;
    std::string text;
    int e = platform::ReadWholeFile(path_, text);
    if (e == ENOENT) return 0;
    if (e != 0) return e;
    size_ = text.size();
    // The last whole block counts: one cut short by a crash ends without its END line.
    std::string_view rest = text;
    bool inBlock = false, stored = false, damaged = false;
    std::vector<BatchFile> files;
    std::vector<std::string> messages, carried, staged;
    while (!rest.empty() && !damaged) {
        std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            cut_ = true;
            whole_ = text.size() - rest.size();
            break;
        }
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line == "PREPARED" || line == "STORED") {
            inBlock = true;
            stored = line == "STORED";
            files.clear();
            messages.clear();
            carried.clear();
            staged.clear();
            continue;
        }
        if (!inBlock) {
            damaged = !line.empty();
            continue;
        }
        if (line == "END") {
            inBlock = false;
            prepared_ = !stored;
            files_ = files;
            messages_ = messages;
            carried_ = carried;
            staged_ = staged;
            continue;
        }
        std::string_view value = line.size() >= 2 && line[1] == '\t' ? line.substr(2) : std::string_view();
        if (line.starts_with("M\t") && IsHex(value)) {
            messages.emplace_back(value);
        } else if (line.starts_with("K\t") && IsHex(value)) {
            carried.emplace_back(value);
        } else if (line.starts_with("S\t") && !CollectedNameOf(value).empty()) {
            // a final receipt name only (no directory part can pass): the removal stays in the staging
            // directory
            staged.emplace_back(value);
        } else if (line.starts_with("F\t")) {
            std::size_t tab = value.find('\t');
            BatchFile f;
            // only a receipt file's own name: a path would lead a cut back out of the backup directory
            damaged =
                tab == std::string_view::npos ||
                std::from_chars(value.data(), value.data() + tab, f.sizeBefore).ptr != value.data() + tab ||
                !IsReceiptFileName(value.substr(tab + 1));
            if (!damaged) {
                f.name = std::string(value.substr(tab + 1));
                files.push_back(std::move(f));
            }
        } else {
            damaged = true;
        }
    }
    if (damaged) {
        prepared_ = false;
        files_.clear();
        messages_.clear();
        carried_.clear();
        staged_.clear();
        const platform::LocalTime now = platform::DefaultClock().LocalNow();
        setAside_ =
            path_ + ".bad-" + MinuteStamp(now) + (now.second < 10 ? "0" : "") + std::to_string(now.second);
        if (int m = platform::MoveFile(path_, setAside_, true)) return m;
        size_ = 0;
        cut_ = false;  // the cut line left with the file set aside
        return kJournalDamaged;
    }
    stored_.insert(carried_.begin(), carried_.end());
    if (!prepared_) stored_.insert(messages_.begin(), messages_.end());
    return 0;
}

int ReceiveJournal::RollBack(std::string_view backupDir, std::string_view stagingDir) {
    if (!prepared_) return 0;
    for (const BatchFile& f : files_) {
        std::string path = std::string(backupDir) + f.name;
        platform::FileInfo info;
        if (platform::StatFile(path, info) != 0) continue;  // never made
        // A file the batch made goes whatever its size: made but not yet written, it is empty, and
        // an empty receipt file must never be delivered.
        int e = 0;
        if (f.sizeBefore == 0)
            e = platform::RemoveFile(path);
        else if (info.size > f.sizeBefore)
            e = platform::TruncateFile(path, f.sizeBefore);
        if (e != 0 && e != ENOENT) return e;
    }
    if (int e = platform::SyncDirectory(backupDir)) return e;
    if (!staged_.empty()) {
        for (const std::string& name : staged_)
            for (std::string_view suffix : {kStagedSuffix, kPartSuffix})
                if (int e = platform::RemoveFile(std::string(stagingDir) + name + std::string(suffix));
                    e != 0 && e != ENOENT)
                    return e;
        if (int e = platform::SyncDirectory(stagingDir); e != 0 && e != ENOENT) return e;
    }
    // What earlier batches stored stays known; this batch's messages count as never taken.
    messages_.clear();
    files_.clear();
    staged_.clear();
    return Write(true);
}

bool ReceiveJournal::Stored(const std::string& messageId) const {
    return !messageId.empty() && stored_.count(messageId) > 0;
}

int ReceiveJournal::Prepare(const std::vector<BatchFile>& files, const std::vector<std::string>& messages,
                            const std::vector<std::string>& stored, const std::vector<std::string>& staged) {
    files_ = files;
    staged_ = staged;
    messages_ = messages;
    carried_ = stored;
    return Write(false);
}

int ReceiveJournal::MarkStored() {
    return Write(true);
}

int ReceiveJournal::Write(bool stored) {
    std::string text = stored ? "STORED\r\n" : "PREPARED\r\n";
    for (const BatchFile& f : files_) text += "F\t" + std::to_string(f.sizeBefore) + "\t" + f.name + "\r\n";
    for (const std::string& n : staged_) text += "S\t" + n + "\r\n";
    for (const std::string& m : messages_) text += "M\t" + m + "\r\n";
    for (const std::string& m : carried_) text += "K\t" + m + "\r\n";
    text += "END\r\n";
    std::size_t slash = path_.find_last_of(platform::kPathSep);
    std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash);
    // One durable append per step; the file is rewritten with its last block alone once it has grown.
    if (size_ > kCompactAt) {
        if (int e = platform::WriteFileAtomically(path_, text)) return e;
        if (int e = platform::SyncDirectory(dir)) return e;
        size_ = text.size();
    } else {
        if (!dir.empty() && size_ == 0) platform::CreateDirectories(dir);
        // a line a crash cut short goes first: appended to, it would continue into the block's first
        // line, and ended, it would read as damage that sets the whole journal aside
        if (cut_) {
            if (int e = platform::TruncateFile(path_, whole_)) return e;
            size_ = whole_;
        }
        if (int e = platform::AppendToFileDurably(path_, text)) return e;
        size_ += text.size();
    }
    cut_ = false;
    prepared_ = !stored;
    stored_.clear();
    stored_.insert(carried_.begin(), carried_.end());
    if (stored) stored_.insert(messages_.begin(), messages_.end());
    return 0;
}

}  // namespace download
