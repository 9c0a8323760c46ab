/*
 * Keeps a tab-separated text file of how much of each flat file was sent, with the same notes held
 * in memory. Load splits the file into lines, Parse turns a line into a SentPart, and Remember
 * keeps one part per path in parts_, where the lookups search. Record appends a line to the file,
 * while Forget and DropStale change parts_ and write the whole file anew through Rewrite. Load
 * comes before the first Record, since it finds the cut-off last line that Record has to remove.
 * Adopt fills the same memory from notes kept elsewhere and leaves the file alone.
 */
#include "upload/SentJournal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstdio>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"

namespace upload {
namespace {

constexpr std::size_t kFields = 9;        // path, device, inode, birth, bytes, lines, hash, whole, sent at
constexpr std::size_t kLegacyFields = 4;  // path, size, write time, sent at

std::string Line(const SentPart& p) {
    return SentJournal::NoteText(p) + "\r\n";
}

// Writes the fields in the order Parse reads them, so the two change together. A legacy note keeps
// its four fields, because Parse tells the forms apart by their number.
std::string Text(const SentPart& p) {
    if (p.legacy)
        return p.path + "\t" + std::to_string(p.bytes) + "\t" +
               std::to_string(static_cast<long long>(p.legacyWriteTime)) + "\t" + p.sentAt;
    // 16 hex digits and the closing NUL.
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016" PRIx64, p.hash);
    return p.path + "\t" + std::to_string(p.id.device) + "\t" + std::to_string(p.id.inode) + "\t" +
           std::to_string(p.id.birthNs) + "\t" + std::to_string(p.bytes) + "\t" + std::to_string(p.lines) +
           "\t" + hash + "\t" + (p.whole ? "1" : "0") + "\t" + p.sentAt;
}

template <typename T>
bool Number(std::string_view text, T& value, int base = 10) {
    // The number must fill the whole field: "12x", an empty field and a value too large for T are
    // all refused, so a damaged field never passes as a shorter number.
    const char* end = text.data() + text.size();
    auto r = std::from_chars(text.data(), end, value, base);
    return !text.empty() && r.ec == std::errc() && r.ptr == end;
}

// One line of the journal; false when it is not one (a line cut short by a crash is skipped).
bool Parse(std::string_view line, SentPart& p) {
    std::vector<std::string_view> f;
    for (;;) {
        std::size_t tab = line.find('\t');
        // With no tab left, tab is npos and substr takes the rest, so there is at least one field
        // and f[0] exists even for an empty line. Two tabs in a row give an empty field, which
        // keeps the count right.
        f.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    if (f[0].empty()) return false;
    p.path = std::string(f[0]);
    if (f.size() == kLegacyFields) {
        long long write = 0;
        if (!Number(f[1], p.bytes) || !Number(f[2], write)) return false;
        p.legacy = p.whole = true;
        p.legacyWriteTime = static_cast<std::time_t>(write);
        p.sentAt = std::string(f[3]);
        return true;
    }
    if (f.size() != kFields) return false;
    if (!Number(f[1], p.id.device) || !Number(f[2], p.id.inode) || !Number(f[3], p.id.birthNs) ||
        !Number(f[4], p.bytes) || !Number(f[5], p.lines) || p.lines < 0 || !Number(f[6], p.hash, 16) ||
        (f[7] != "0" && f[7] != "1"))
        return false;
    p.whole = f[7] == "1";
    p.sentAt = std::string(f[8]);
    return true;
}

}  // namespace

// Can be carried on: hashing "ab" and then "c" from that result equals hashing "abc" at once. The
// unsigned char keeps bytes above 127 from being sign-extended before the XOR.
std::uint64_t PrefixHash(std::uint64_t hash, std::string_view bytes) {
    for (unsigned char c : bytes) hash = PrefixHashStep(hash, c);
    return hash;
}

SentJournal::SentJournal(std::string_view homeDir) {
    path_ = platform::HomeLayout(homeDir).SentJournal();
}

int SentJournal::Load(std::string_view stamp, Damage* damage) {
    parts_.clear();
    cut_ = false;
    Damage found;
    std::string text;
    int e = platform::ReadWholeFile(path_, text);
    if (e == ENOENT) return 0;
    if (e != 0) return e;
    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        // only a line with its line end was written whole
        if (end == std::string_view::npos) {
            cut_ = true;
            // rest still begins at the cut line here: of 100 bytes with 30 after the last line
            // feed, whole_ becomes 70, the length Record truncates to.
            whole_ = text.size() - rest.size();
            break;
        }
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        SentPart p;
        if (!Parse(line, p))
            ++found.unreadable;
        else if (p.legacy)
            ++found.oldForm;  // sent whole by its size and time alone: not enough to skip a line
        else
            Remember(p);  // the later line is the newer note
    }
    // The new file is written only after the damaged one was moved away, so a failed move leaves
    // the damaged lines where they are. Rewrite also leaves out old-form notes and a cut last
    // line, as neither is in parts_.
    if (found.unreadable > 0) {
        std::string aside = path_ + ".bad-" + std::string(stamp.empty() ? "0" : stamp);
        found.setAsideError = platform::MoveFile(path_, aside);
        if (found.setAsideError == 0) {
            found.setAsideAs = aside;
            found.setAsideError = Rewrite();
        }
    }
    // A failure to set the journal aside shows up only in damage; Load still returns 0, since the
    // readable notes were taken.
    if (damage) *damage = found;
    return 0;
}

std::vector<std::string> SentJournal::KeepOnlyInside(const std::vector<std::string>& dirs) {
    std::vector<std::string> refused;
    // With the directory "/up/", "/up/a.txt" is inside, while "/up/sub/a.txt", "/up/.." and "/up/"
    // itself are not. The comparison is on text alone, which is why each directory has to end with
    // its separator: "/up" would leave "/a.txt", and that is refused.
    auto inside = [&](const std::string& path) {
        for (const std::string& dir : dirs) {
            if (dir.empty() || path.size() <= dir.size() || path.compare(0, dir.size(), dir) != 0) continue;
            std::string_view name = std::string_view(path).substr(dir.size());
            bool separator = name.find('/') != std::string_view::npos ||
                             name.find(platform::kPathSep) != std::string_view::npos;
            if (!separator && name != "." && name != "..") return true;
        }
        return false;
    };
    for (const SentPart& p : parts_)
        if (!inside(p.path)) refused.push_back(p.path);
    // Dropped after the search, as Drop erases from parts_ and would invalidate the loop above.
    for (const std::string& path : refused) Drop(path);
    return refused;
}

std::string SentJournal::NoteText(const SentPart& part) {
    return Text(part);
}

void SentJournal::Adopt(const std::vector<std::string>& notes) {
    parts_.clear();
    for (std::string_view note : notes) {
        while (!note.empty() && (note.back() == '\n' || note.back() == '\r')) note.remove_suffix(1);
        SentPart p;
        if (Parse(note, p)) Remember(p);
    }
}

// Replacing in place keeps one note per path, which Sent relies on when it stops at the first
// match.
void SentJournal::Remember(const SentPart& part) {
    auto same =
        std::find_if(parts_.begin(), parts_.end(), [&](const SentPart& p) { return p.path == part.path; });
    if (same != parts_.end())
        *same = part;
    else
        parts_.push_back(part);
}

void SentJournal::Drop(std::string_view path) {
    parts_.erase(
        std::remove_if(parts_.begin(), parts_.end(), [&](const SentPart& p) { return p.path == path; }),
        parts_.end());
}

bool SentJournal::Holds(std::string_view path) const {
    return std::any_of(parts_.begin(), parts_.end(), [&](const SentPart& p) { return p.path == path; });
}

std::optional<SentPart> SentJournal::Sent(std::string_view path, const platform::FileStatus& status) const {
    for (const SentPart& p : parts_) {
        if (p.path != path) continue;
        // Load passes legacy notes over, so one found here came in another way, such as Adopt.
        if (p.legacy) {
            if (p.bytes == status.size && p.legacyWriteTime == status.WriteTime()) return p;
        } else if (p.id == status.id && p.bytes <= status.size) {
            return p;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

int SentJournal::Record(const SentPart& part) {
    // one line per note, fields split by tabs: a name holding either could not be read back
    if (part.path.empty() || part.path.find_first_of("\t\r\n") != std::string::npos) return EINVAL;
    std::size_t slash = path_.find_last_of(platform::kPathSep);
    if (slash != std::string::npos) platform::CreateDirectories(path_.substr(0, slash));
    // a line a crash cut short goes first: appended to, it would continue into the note, and ended,
    // it would read as damage next time
    if (cut_)
        if (int e = platform::TruncateFile(path_, whole_)) return e;
    if (int e = platform::AppendToFileDurably(path_, Line(part))) return e;
    // Cleared only after the append succeeded, so a failed attempt truncates to the same whole_
    // again. The note in memory likewise changes only once it is on disk.
    cut_ = false;
    Remember(part);
    return 0;
}

int SentJournal::Forget(std::string_view path) {
    auto kept =
        std::remove_if(parts_.begin(), parts_.end(), [&](const SentPart& p) { return p.path == path; });
    // Nothing matched, so the file is not rewritten for a path without a note.
    if (kept == parts_.end()) return 0;
    parts_.erase(kept, parts_.end());
    return Rewrite();
}

namespace {

// The note's file has gone or is another one now.
bool IsStale(const SentPart& p) {
    platform::FileStatus now;
    // Links are not followed: a symbolic link put in the file's place is not a regular file and
    // makes the note stale.
    int e = platform::StatNoFollow(p.path, now);
    if (e == ENOENT || e == ENOTDIR) return true;
    if (e != 0) return false;  // cannot tell now: kept for a later pass
    if (now.kind != platform::FileKind::Regular) return true;
    if (p.legacy) return p.bytes != now.size || p.legacyWriteTime != now.WriteTime();
    return !(p.id == now.id) || now.size < p.bytes;
}

}  // namespace

std::vector<std::string> SentJournal::StalePaths() const {
    std::vector<std::string> stale;
    for (const SentPart& p : parts_)
        if (IsStale(p)) stale.push_back(p.path);
    return stale;
}

int SentJournal::DropStale() {
    auto kept = std::remove_if(parts_.begin(), parts_.end(), IsStale);
    int dropped = static_cast<int>(parts_.end() - kept);
    if (dropped == 0) return 0;
    parts_.erase(kept, parts_.end());
    int e = Rewrite();
    // The sign tells the results apart: 3 means three notes dropped, while a negative value is the
    // write error.
    return e ? -e : dropped;
}

int SentJournal::Rewrite() {
    std::string text;
    for (const SentPart& p : parts_) text += Line(p);
    int e = platform::WriteFileAtomically(path_, text);
    // The new text consists of complete lines, so the next Record has nothing to truncate.
    if (e == 0) cut_ = false;
    return e;
}

}  // namespace upload
