#include "upload/SentJournal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "platform/FileSystem.h"

namespace upload {
namespace {

std::string Line(const SentFile& f) {
    return f.path + "\t" + std::to_string(f.size) + "\t" +
           std::to_string(static_cast<long long>(f.writeTime)) + "\t" + f.sentAt + "\r\n";
}

// One line of the journal; false when it is not one (a line cut short by a crash is skipped).
bool Parse(std::string_view line, SentFile& f) {
    std::string_view fields[4];
    for (int i = 0; i < 3; ++i) {
        std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return false;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    fields[3] = line;
    long long write = 0;
    auto sizeEnd = fields[1].data() + fields[1].size();
    auto writeEnd = fields[2].data() + fields[2].size();
    if (fields[0].empty() || std::from_chars(fields[1].data(), sizeEnd, f.size).ptr != sizeEnd ||
        std::from_chars(fields[2].data(), writeEnd, write).ptr != writeEnd)
        return false;
    f.path = std::string(fields[0]);
    f.writeTime = static_cast<std::time_t>(write);
    f.sentAt = std::string(fields[3]);
    return true;
}

}  // namespace

SentJournal::SentJournal(std::string_view homeDir) {
    path_ = std::string(homeDir);
    if (!path_.empty() && path_.back() != platform::kPathSep) path_ += platform::kPathSep;
    path_ += "log";
    path_ += platform::kPathSep;
    path_ += "upload-sent.log";
}

int SentJournal::Load() {
    files_.clear();
    std::string text;
    int e = platform::ReadWholeFile(path_, text);
    if (e == ENOENT) return 0;
    if (e != 0) return e;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // only a line with its line end was written whole
        if (end == std::string_view::npos) break;
        SentFile f;
        if (Parse(line, f) && !Contains(f)) files_.push_back(std::move(f));
    }
    return 0;
}

bool SentJournal::Contains(const SentFile& file) const {
    return std::any_of(files_.begin(), files_.end(), [&](const SentFile& f) { return f.SameFile(file); });
}

int SentJournal::Add(const SentFile& file) {
    // one line per file, fields split by tabs: a name holding either could not be read back
    if (file.path.find_first_of("\t\r\n") != std::string::npos) return EINVAL;
    std::size_t slash = path_.find_last_of(platform::kPathSep);
    if (slash != std::string::npos) platform::CreateDirectories(path_.substr(0, slash));
    if (int e = platform::AppendToFileDurably(path_, Line(file))) return e;
    if (!Contains(file)) files_.push_back(file);
    return 0;
}

int SentJournal::Remove(const SentFile& file) {
    auto kept =
        std::remove_if(files_.begin(), files_.end(), [&](const SentFile& f) { return f.SameFile(file); });
    if (kept == files_.end()) return 0;
    files_.erase(kept, files_.end());
    std::string text;
    for (const auto& f : files_) text += Line(f);
    return platform::WriteFileAtomically(path_, text);
}

}  // namespace upload
