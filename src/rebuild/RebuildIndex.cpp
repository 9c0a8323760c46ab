/*
 * Empties the trace index and fills it again from the files on disk. Upload items give one row per
 * line of their backed-up files, dated from the log module's record files; download items give
 * receipts from their backup and delivery directories. All rows pass through one Batches object,
 * whose Flush() must end the run. Directories and files that cannot be read are skipped, while an
 * error from the index stops the rebuild and is returned.
 */
#include "rebuild/RebuildIndex.h"

#include <algorithm>
#include <map>

#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/InputFile.h"
#include "rebuild/RebuildReading.h"
#include "trace/ReceiptFacts.h"
#include "upload/FlatFileReader.h"
#include "upload/LineKeys.h"
#include "upload/MessageTypes.h"

namespace rebuild {

using trace::kTraceOk;
using trace::Receipt;
using trace::SentLine;
using trace::TraceIndex;
namespace {

// What a rebuild found, noted in transactions of about kRebuildBatch rows each, not one per file: a
// home of 100,000 small files would otherwise pay a flush of the index for every one of them. Lines
// and receipts keep the order they were found in: what is held of one side is noted before the other
// side's first row.
class Batches {
  public:
    explicit Batches(TraceIndex& index) : index_(index) {}
    int Add(SentLine line) {
        if (int e = NoteReceipts()) return e;
        lines_.push_back(std::move(line));
        // A full batch is noted at once, so an Add can return the index's error for rows added
        // earlier.
        return lines_.size() >= kRebuildBatch ? NoteLines() : kTraceOk;
    }
    int Add(Receipt receipt) {
        if (int e = NoteLines()) return e;
        receipts_.push_back(std::move(receipt));
        return receipts_.size() >= kRebuildBatch ? NoteReceipts() : kTraceOk;
    }
    // Each Add empties the other list first, so at most one of the two holds rows here. There is
    // no destructor to do this: rows not flushed are lost.
    int Flush() {
        if (int e = NoteLines()) return e;
        return NoteReceipts();
    }

  private:
    int NoteLines() {
        int e = index_.NoteSent(lines_);
        lines_.clear();
        return e;
    }
    int NoteReceipts() {
        int e = index_.NoteReceipts(receipts_);
        receipts_.clear();
        return e;
    }
    TraceIndex& index_;
    std::vector<SentLine> lines_;
    std::vector<Receipt> receipts_;
};

// The record files of the log module, read into one list of sent times.
SentTimes SentTimesOf(const settings::Station& station) {
    SentTimes times;
    std::string dir = platform::HomeLayout(station.HomeDir).ModuleLogDir(station.LogModuleName);
    std::vector<platform::FileInfo> files;
    // Without record files the list stays empty, and RebuildSent falls back to the day directory's
    // date.
    if (platform::FindFiles(dir, "*_file.log", files) != 0) return times;
    for (const platform::FileInfo& f : files) {
        std::string text;
        if (platform::ReadWholeFile(dir + f.name, text) == 0) ReadSentTimes(text, times);
    }
    return times;
}

// Walks BackupDir/day/file in name order; for eight-digit day names that is also date order.
// BackupDir must end with a separator, since names are appended directly.
int RebuildSent(const settings::MessageItem& item, const SentTimes& times, Batches& index,
                RebuildCount& count) {
    std::vector<platform::FileInfo> days;
    if (platform::FindFiles(item.BackupDir, "*", days) != 0) return kTraceOk;
    std::sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const platform::FileInfo& day : days) {
        // Only names of exactly eight digits are taken as days: "20240315" passes, "2024-03" does
        // not.
        if (!day.isDirectory || day.name.size() != 8 ||
            day.name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string dir = item.BackupDir + day.name + "/";
        std::vector<platform::FileInfo> files;
        if (platform::FindFiles(dir, "*", files) != 0) continue;
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const platform::FileInfo& f : files) {
            std::string name = SentName(f.name);
            // An empty name or one of no known message type leaves `type` null, and the file is
            // passed over before it is opened.
            const upload::MessageType* type = name.empty() ? nullptr : upload::MessageTypeOfFile(name);
            if (f.isDirectory || !type) continue;
            platform::InputFile file;
            platform::FileKind kind = platform::FileKind::Other;
            platform::FileStatus status;
            if (file.OpenRegular(dir + f.name, kind) != 0 || file.Status(status) != 0) continue;
            // The day is part of the key, so the same file name sent on two days keeps two times.
            // With no recorded time the day's midnight stands in: "20240315" gives
            // "2024/03/15-00:00:00".
            auto at = times.find({name, day.name});
            std::string putTime = at != times.end() ? at->second
                                                    : day.name.substr(0, 4) + "/" + day.name.substr(4, 2) +
                                                          "/" + day.name.substr(6, 2) + "-00:00:00";
            upload::FlatFileReader reader(file, status.size, SIZE_MAX);
            std::string_view text;
            // Any result other than a line ends the file; the lines read until then stay in the
            // batch, and the file is still counted.
            while (reader.Next(text) == upload::FlatFileReader::Got::Line) {
                int e = index.Add(SentLine{name,
                                           reader.LineNumber(),
                                           std::string(type->Family()),
                                           std::string(type->code),
                                           upload::LineKeys(*type, text),
                                           {},
                                           putTime});
                if (e) return e;
                ++count.lines;
            }
            ++count.files;
        }
    }
    return kTraceOk;
}

// The receipts of the receipt files in `dir`: delivered ones (`delivered`) under their final names.
int RebuildReceipts(const std::string& dir, bool delivered, Batches& index, RebuildCount& count) {
    std::vector<platform::FileInfo> files;
    if (dir.empty() || platform::FindFiles(dir, "*", files) != 0) return kTraceOk;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const platform::FileInfo& f : files) {
        if (f.isDirectory) continue;
        // The receipt code is read from the collected name, so a delivered file's name is turned
        // back into that form first.
        std::string collected = delivered ? trace::CollectedName(f.name) : f.name;
        std::string code = ReceiptCodeOf(collected);
        std::string text;
        // The code is tested first, so files that are not receipts are never read.
        if (code.empty() || platform::ReadWholeFile(dir + f.name, text) != 0) continue;
        // Only delivered receipts carry a path, that of the file as it lies in `dir`; the others
        // get an empty one.
        for (Receipt& r : ReadReceipts(text, code, collected, delivered ? dir + f.name : std::string())) {
            if (int e = index.Add(std::move(r))) return e;
            ++count.receipts;
        }
        ++count.files;
    }
    return kTraceOk;
}

}  // namespace

int RebuildIndex(const settings::Station& station, TraceIndex& index, RebuildCount* count) {
    RebuildCount own;
    // Counts are added to what the caller's object already holds; `own` takes them when none is
    // given.
    RebuildCount& n = count ? *count : own;
    // Emptied before anything is added, so a rebuild that fails later leaves the index empty or
    // partly filled, not as it was.
    if (int e = index.Clear()) return e;
    SentTimes times = SentTimesOf(station);
    Batches batches(index);
    const settings::SystemSettings& s = station.Settings;
    for (int i = 0; i < s.ItemCount; ++i) {
        const settings::MessageItem& item = s.Items[static_cast<std::size_t>(i)];
        int e = kTraceOk;
        if (item.ItemTag == settings::kUploadTag) {
            e = RebuildSent(item, times, batches, n);
        } else if (item.ItemTag == settings::kDownloadTag) {
            e = RebuildReceipts(item.BackupDir, false, batches, n);
            if (e == kTraceOk) e = RebuildReceipts(item.UpdownloadPath, true, batches, n);
        }
        // Leaves without a flush: rows still held in `batches` are dropped.
        if (e) return e;
    }
    // Notes the last batch, which rarely reaches the full size; its error is the rebuild's result.
    return batches.Flush();
}

}  // namespace rebuild
