#include "rebuild/RebuildIndex.h"

#include <algorithm>
#include <map>

#include "download/ReceiptNames.h"
#include "log/ProcessRecord.h"
#include "message/MessageTypes.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/InputFile.h"
#include "trace/ReceiptFacts.h"
#include "upload/FlatFileName.h"
#include "upload/FlatFileReader.h"
#include "upload/LineKeys.h"
#include "upload/MessageHead.h"
#include "upload/MessageTypes.h"

namespace rebuild {

using trace::kTraceOk;
using trace::Receipt;
using trace::SentLine;
using trace::TraceIndex;
namespace {

std::vector<std::string> Lines(std::string_view text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.emplace_back(line);
        at = end + 1;
    }
    return out;
}

std::vector<std::string> Split(std::string_view line, char by) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = line.find(by, at);
        out.emplace_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return out;
        at = end + 1;
    }
}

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
        return lines_.size() >= kRebuildBatch ? NoteLines() : kTraceOk;
    }
    int Add(Receipt receipt) {
        if (int e = NoteLines()) return e;
        receipts_.push_back(std::move(receipt));
        return receipts_.size() >= kRebuildBatch ? NoteReceipts() : kTraceOk;
    }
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

// When each flat file went out: the processing time of its "上载成功" record, by name and by the day
// ("YYYYMMDD") of that time, the day of the dated backup directory it was moved into.
using SentTimes = std::map<std::pair<std::string, std::string>, std::string>;

SentTimes ReadSentTimes(const settings::Station& station) {
    SentTimes times;
    std::string dir = platform::HomeLayout(station.HomeDir).ModuleLogDir(station.LogModuleName);
    std::vector<platform::FileInfo> files;
    if (platform::FindFiles(dir, "*_file.log", files) != 0) return times;
    for (const platform::FileInfo& f : files) {
        std::string text;
        if (platform::ReadWholeFile(dir + f.name, text) != 0) continue;
        for (const std::string& line : Lines(text)) {
            std::vector<std::string> fields = Split(line, '\t');
            if (fields.size() != 5 || fields[1] != logs::kUploadType || fields[4] != logs::kUploadSuccess)
                continue;
            const std::string& at = fields[3];  // YYYY/MM/DD-hh:mm:ss
            if (at.size() < 10) continue;
            times[{fields[0], at.substr(0, 4) + at.substr(5, 2) + at.substr(8, 2)}] = at;
        }
    }
    return times;
}

// The name a file of the backup directory was sent and recorded under: GBK, upper case, and without
// what the move into the backup directory added to make it unique ("X.ENT.12345" was "X.ENT").
std::string SentName(const std::string& onDisk) {
    std::string name;
    if (upload::GbkNameOf(onDisk, name) != upload::NameVerdict::Taken) return {};
    upload::UpperCaseGbk(name);
    if (upload::MessageTypeOfFile(name)) return name;
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == name.size() ||
        name.find_first_not_of("0123456789", dot + 1) != std::string::npos)
        return {};
    std::string shorter = name.substr(0, dot);
    return upload::MessageTypeOfFile(shorter) ? shorter : std::string();
}

int RebuildSent(const settings::MessageItem& item, const SentTimes& times, Batches& index,
                RebuildCount& count) {
    std::vector<platform::FileInfo> days;
    if (platform::FindFiles(item.BackupDir, "*", days) != 0) return kTraceOk;
    std::sort(days.begin(), days.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const platform::FileInfo& day : days) {
        if (!day.isDirectory || day.name.size() != 8 ||
            day.name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string dir = item.BackupDir + day.name + "/";
        std::vector<platform::FileInfo> files;
        if (platform::FindFiles(dir, "*", files) != 0) continue;
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
        for (const platform::FileInfo& f : files) {
            std::string name = SentName(f.name);
            const upload::MessageType* type = name.empty() ? nullptr : upload::MessageTypeOfFile(name);
            if (f.isDirectory || !type) continue;
            platform::InputFile file;
            platform::FileKind kind = platform::FileKind::Other;
            platform::FileStatus status;
            if (file.OpenRegular(dir + f.name, kind) != 0 || file.Status(status) != 0) continue;
            auto at = times.find({name, day.name});
            std::string putTime = at != times.end() ? at->second
                                                    : day.name.substr(0, 4) + "/" + day.name.substr(4, 2) +
                                                          "/" + day.name.substr(6, 2) + "-00:00:00";
            upload::FlatFileReader reader(file, status.size, SIZE_MAX);
            std::string_view text;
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

// The receipt code ("ENT301") of a file collected under `collected`, or empty.
std::string ReceiptCodeOf(const std::string& collected) {
    if (!download::IsReceiptFileName(collected)) return {};
    for (const message::ReceiptKind& kind : message::ReceiptKinds()) {
        if (!collected.starts_with(kind.filePrefix)) continue;
        std::string stamp = collected.substr(kind.filePrefix.size(), 12);
        for (const message::MessageType& type : message::MessageTypes()) {
            std::string code = std::string(type.Family()) + std::string(kind.number);
            if (download::ReceiptFileName(code, stamp) == collected) return code;
        }
    }
    return {};
}

// The receipts of the receipt files in `dir`: delivered ones (`delivered`) under their final names.
int RebuildReceipts(const std::string& dir, bool delivered, Batches& index, RebuildCount& count) {
    std::vector<platform::FileInfo> files;
    if (dir.empty() || platform::FindFiles(dir, "*", files) != 0) return kTraceOk;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    for (const platform::FileInfo& f : files) {
        if (f.isDirectory) continue;
        std::string collected = delivered ? trace::CollectedName(f.name) : f.name;
        std::string code = ReceiptCodeOf(collected);
        std::string text;
        if (code.empty() || platform::ReadWholeFile(dir + f.name, text) != 0) continue;
        std::vector<std::string> lines = Lines(text);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!std::string_view(lines[i]).starts_with(message::kReceiptBodyTag)) continue;
            Receipt r;
            // a body holding line ends spans several lines; the data that matters is on its first
            if (!trace::ReadReceiptFacts(code, lines[i], r)) continue;
            r.file = collected;
            r.line = static_cast<int>(i) + 1;
            if (delivered) r.deliveredAs = dir + f.name;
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
    RebuildCount& n = count ? *count : own;
    if (int e = index.Clear()) return e;
    SentTimes times = ReadSentTimes(station);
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
        if (e) return e;
    }
    return batches.Flush();
}

}  // namespace rebuild
