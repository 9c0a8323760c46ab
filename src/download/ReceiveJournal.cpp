#include "download/ReceiveJournal.h"

#include <cerrno>
#include <charconv>

#include "platform/FileSystem.h"

namespace download {

std::string HexId(std::string_view messageId) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    bool any = false;
    std::string hex;
    for (unsigned char c : messageId) {
        any = any || c != 0;
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return any ? hex : std::string();  // MQMI_NONE tells nothing
}

ReceiveJournal::ReceiveJournal(std::string_view homeDir) {
    path_ = std::string(homeDir);
    if (!path_.empty() && path_.back() != platform::kPathSep) path_ += platform::kPathSep;
    path_ += "log";
    path_ += platform::kPathSep;
    path_ += "receive-batch.log";
}

int ReceiveJournal::Load() {
    prepared_ = false;
    files_.clear();
    messages_.clear();
    carried_.clear();
    stored_.clear();
    std::string text;
    int e = platform::ReadWholeFile(path_, text);
    if (e == ENOENT) return 0;
    if (e != 0) return e;
    std::string_view rest = text;
    bool first = true, stored = false;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) break;  // written atomically: a cut line is no line
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            stored = line == "STORED";
            prepared_ = line == "PREPARED";
            continue;
        }
        if (line.size() < 2 || line[1] != '\t') continue;
        std::string_view value = line.substr(2);
        if (line[0] == 'M') {
            messages_.emplace_back(value);
        } else if (line[0] == 'K') {
            carried_.emplace_back(value);
        } else if (line[0] == 'F') {
            std::size_t tab = value.find('\t');
            BatchFile f;
            if (tab == std::string_view::npos ||
                std::from_chars(value.data(), value.data() + tab, f.sizeBefore).ptr != value.data() + tab)
                continue;
            f.name = std::string(value.substr(tab + 1));
            files_.push_back(std::move(f));
        }
    }
    stored_.insert(carried_.begin(), carried_.end());
    if (stored) stored_.insert(messages_.begin(), messages_.end());
    return 0;
}

int ReceiveJournal::RollBack(std::string_view backupDir) {
    if (!prepared_) return 0;
    for (const BatchFile& f : files_) {
        std::string path = std::string(backupDir) + f.name;
        platform::FileInfo info;
        if (platform::StatFile(path, info) != 0) continue;  // never made
        if (info.size <= f.sizeBefore) continue;
        int e = f.sizeBefore == 0 ? platform::RemoveFile(path) : platform::TruncateFile(path, f.sizeBefore);
        if (e != 0) return e;
    }
    if (int e = platform::SyncDirectory(backupDir)) return e;
    // What earlier batches stored stays known; this batch's messages count as never taken.
    messages_.clear();
    files_.clear();
    return Write(true);
}

bool ReceiveJournal::Stored(const std::string& messageId) const {
    return !messageId.empty() && stored_.count(messageId) > 0;
}

int ReceiveJournal::Prepare(const std::vector<BatchFile>& files, const std::vector<std::string>& messages,
                            const std::vector<std::string>& stored) {
    files_ = files;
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
    for (const std::string& m : messages_) text += "M\t" + m + "\r\n";
    for (const std::string& m : carried_) text += "K\t" + m + "\r\n";
    std::size_t slash = path_.find_last_of(platform::kPathSep);
    std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash);
    if (!dir.empty()) platform::CreateDirectories(dir);
    if (int e = platform::WriteFileAtomically(path_, text)) return e;
    if (int e = platform::SyncDirectory(dir)) return e;
    prepared_ = !stored;
    stored_.clear();
    stored_.insert(carried_.begin(), carried_.end());
    if (stored) stored_.insert(messages_.begin(), messages_.end());
    return 0;
}

}  // namespace download
