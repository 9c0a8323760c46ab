#include "download/ReceiptDelivery.h"

#include <algorithm>
#include <cerrno>

#include "download/ReceiptNames.h"
#include "platform/DurableFile.h"
#include "platform/FileSystem.h"
#include "platform/InputFile.h"

namespace download {
namespace {

constexpr int kMillisecondNames = 10000;  // what the four digits of the final name hold

std::string BaseName(std::string_view path) {
    std::size_t slash = path.find_last_of(platform::kPathSep);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// The link call's answers where the two names cannot share the file: another file system, or one
// without hard links (FAT, many network shares).
bool NoSharedFile(int e) {
    return e == EXDEV || e == EPERM || e == ENOTSUP || e == EOPNOTSUPP || e == EMLINK || e == ENOSYS;
}

bool IsKind(std::string_view path, platform::FileKind kind) {
    platform::FileInfo info;
    return platform::StatFile(path, info) == 0 && info.kind == kind;
}

// Reads a regular file whole, never through a link.
int ReadRegular(std::string_view path, std::string& out) {
    platform::InputFile file;
    platform::FileKind kind;
    int e = file.OpenRegular(path, kind);
    if (e == platform::kNotRegularFile) return ELOOP;
    if (e != 0) return e;
    out.clear();
    for (std::string piece;;) {
        if (int r = file.Read(1 << 20, piece)) return r;
        if (piece.empty()) return 0;
        out += piece;
    }
}

// The staging directory, made when missing (and hidden); ELOOP when something else has its name.
int EnsureStaging(const std::string& staging) {
    std::string dir = staging.substr(0, staging.size() - 1);
    platform::FileInfo info;
    if (platform::StatFile(dir, info) == 0) return info.kind == platform::FileKind::Directory ? 0 : ELOOP;
    if (int e = platform::CreateDirectoryDurably(dir)) return e;
    platform::HideFile(dir);  // a dot name hides it already where that is the convention
    return 0;
}

// Whole or not at all under `staged`: written under NAME.part, flushed, then renamed.
int CopyWhole(const std::string& source, const std::string& staged) {
    std::string data;
    if (int e = ReadRegular(source, data)) return e;
    std::string part = staged + std::string(kPartSuffix);
    platform::RemoveFile(part);
    if (int e = platform::CreateFileDurably(part, data)) return e;
    int e = platform::MoveFileDurably(part, staged);
    if (e != 0) platform::RemoveFile(part);
    return e;
}

bool Taken(const std::string& downloadDir, const std::string& staging, const std::string& finalName) {
    return platform::FileExists(downloadDir + finalName) || platform::FileExists(staging + finalName) ||
           platform::FileExists(staging + finalName + std::string(kStagedSuffix)) ||
           platform::FileExists(staging + finalName + std::string(kPartSuffix)) ||
           IsKind(downloadDir + finalName, platform::FileKind::Link);
}

// Renames the staged file into the download directory under `finalName`, or the next free name when
// that one was taken meanwhile; `finalName` is set to the name it got. Flushed unless `durably` is false.
int RenameIn(const std::string& staged, const std::string& downloadDir, std::string& finalName,
             bool durably = true) {
    std::string collected = CollectedNameOf(finalName);
    int second = 0, ms = 0;
    if (!collected.empty()) {
        std::size_t digits = finalName.size() - 10;
        second = std::stoi(finalName.substr(digits, 2));
        ms = std::stoi(finalName.substr(digits + 2, 4));
    }
    for (int tries = 0; tries < kMillisecondNames; ++tries) {
        int e = durably ? platform::MoveFileDurably(staged, downloadDir + finalName)
                        : platform::MoveFileUnflushed(staged, downloadDir + finalName);
        if (e != EEXIST || collected.empty()) return e;
        ms = (ms + 1) % kMillisecondNames;
        finalName = BaseName(FinalName(collected, second, ms));
    }
    return EEXIST;
}

}  // namespace

std::string StagingDirectory(std::string_view downloadDir) {
    return std::string(downloadDir) + std::string(kStagingName) + std::string(platform::kPathSepText);
}

std::string CollectedNameOf(std::string_view finalName) {
    if (finalName.size() < 10) return {};
    std::string_view digits = finalName.substr(finalName.size() - 10, 6);
    if (digits.find_first_not_of("0123456789") != std::string_view::npos) return {};
    std::string collected = std::string(finalName.substr(0, finalName.size() - 10)) + "00" +
                            std::string(finalName.substr(finalName.size() - 4));
    return IsReceiptFileName(collected) ? collected : std::string();
}

StagedNamer::StagedNamer(std::string_view downloadDir, const platform::Clock& clock)
    : download_(downloadDir), staging_(StagingDirectory(downloadDir)), clock_(clock) {}

std::string StagedNamer::Next(std::string_view collected) {
    platform::LocalTime t = clock_.LocalNow();
    int ms = t.millisecond;
    if (t.second == lastSecond_ && lastMs_ + 1 < kMillisecondNames) ms = std::max(ms, lastMs_ + 1);
    std::string destination(collected);
    for (int tries = 0; tries < kMillisecondNames; ++tries) {
        std::string name = BaseName(FinalName(destination, t.second, ms));
        if (std::find(given_.begin(), given_.end(), name) == given_.end() &&
            !Taken(download_, staging_, name)) {
            given_.push_back(name);
            lastSecond_ = t.second;
            lastMs_ = ms;
            return name;
        }
        ms = (ms + 1) % kMillisecondNames;
    }
    return {};
}

int WriteStaged(std::string_view downloadDir, std::string_view finalName, std::string_view data) {
    std::string staging = StagingDirectory(downloadDir);
    if (int e = EnsureStaging(staging)) return e;
    std::string staged = staging + std::string(finalName);
    std::string part = staged + std::string(kPartSuffix), whole = staged + std::string(kStagedSuffix);
    platform::RemoveFile(part);
    if (int e = platform::CreateFileDurably(part, data, false)) return e;
    int e = platform::MoveFileUnflushed(part, whole);
    if (e != 0) platform::RemoveFile(part);
    return e;
}

int RenameStagedIn(std::string_view downloadDir, std::string& finalName) {
    std::string staged = StagingDirectory(downloadDir) + finalName + std::string(kStagedSuffix);
    return RenameIn(staged, std::string(downloadDir), finalName, false);
}

int DeliverReceipt(std::string_view source, std::string& destination, const platform::Clock& clock) {
    std::string from(source);
    if (!IsKind(from, platform::FileKind::Regular)) return platform::FileExists(from) ? ELOOP : ENOENT;
    std::size_t slash = destination.find_last_of(platform::kPathSep);
    std::string downloadDir = slash == std::string::npos ? std::string() : destination.substr(0, slash + 1);
    std::string staging = StagingDirectory(downloadDir);
    if (int e = EnsureStaging(staging)) return e;

    platform::LocalTime t = clock.LocalNow();
    int ms = t.millisecond;
    std::string finalName = BaseName(FinalName(destination, t.second, ms));
    for (int tries = 1; Taken(downloadDir, staging, finalName); ++tries) {
        if (tries == kMillisecondNames) return EEXIST;
        ms = (ms + 1) % kMillisecondNames;
        finalName = BaseName(FinalName(destination, t.second, ms));
    }
    std::string staged = staging + finalName;
    int e = platform::LinkFileDurably(from, staged);
    if (NoSharedFile(e)) e = CopyWhole(from, staged);
    if (e != 0) return e;
    if (!IsKind(staged, platform::FileKind::Regular)) {
        // a link swapped in under the source's name between the look and the link
        platform::RemoveFileDurably(staged);
        return ELOOP;
    }
    // The backup name goes before the staged file takes its final name: a kill in between leaves the
    // file staged, to be renamed in by the next pass, never a second copy in the backup directory.
    if (int r = platform::RemoveFileDurably(from); r != 0 && r != ENOENT) return r;
    e = RenameIn(staged, downloadDir, finalName);
    destination = downloadDir + finalName;
    return e;
}

std::vector<StagedDelivery> FinishStaged(std::string_view backupDir, std::string_view downloadDir) {
    std::vector<StagedDelivery> done;
    std::string staging = StagingDirectory(downloadDir), download(downloadDir);
    std::vector<platform::FileInfo> files;
    if (platform::FindFiles(staging, "*", files) != 0) return done;
    std::sort(files.begin(), files.end(),
              [](const platform::FileInfo& a, const platform::FileInfo& b) { return a.name < b.name; });
    for (const platform::FileInfo& f : files) {
        if (f.kind != platform::FileKind::Regular) continue;
        std::string staged = staging + f.name;
        if (f.name.ends_with(kPartSuffix)) {
            platform::RemoveFileDurably(staged);  // a copy cut short: its backup file is still there
            continue;
        }
        if (f.name.ends_with(kStagedSuffix)) {
            // written whole by a stored batch: no backup file stands behind it
            StagedDelivery d;
            std::string finalName = f.name.substr(0, f.name.size() - kStagedSuffix.size());
            if (CollectedNameOf(finalName).empty()) continue;  // not the station's
            d.error = RenameIn(staged, download, finalName);
            d.destination = download + finalName;
            done.push_back(std::move(d));
            continue;
        }
        std::string collected = CollectedNameOf(f.name);
        if (collected.empty()) continue;  // not the station's
        StagedDelivery d;
        d.source = std::string(backupDir) + collected;
        if (IsKind(d.source, platform::FileKind::Regular)) {
            std::string a, b;
            bool same = platform::SameFile(d.source, staged) ||
                        (ReadRegular(d.source, a) == 0 && ReadRegular(staged, b) == 0 && a == b);
            if (same) {
                d.sourceHeldIt = true;
                d.error = platform::RemoveFileDurably(d.source);
            }
        }
        std::string finalName = f.name;
        if (d.error == 0) d.error = RenameIn(staged, download, finalName);
        d.destination = download + finalName;
        done.push_back(std::move(d));
    }
    return done;
}

}  // namespace download
