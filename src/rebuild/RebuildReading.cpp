/*
 * Turns file names and file texts already in memory into send times and receipt facts.
 * ReadSentTimes keys successful uploads by name and day, and SentName brings a name found on disk
 * to the form such a record carries, so that the two can be matched. ReceiptCodeOf works out the
 * code that ReadReceipts needs to parse a receipt file's lines. Lines and Split cut the text into
 * views that point into the caller's buffer, so results that outlive the call are copied into
 * strings.
 */
#include "rebuild/RebuildReading.h"

#include "download/ReceiptNames.h"
#include "log/ProcessRecord.h"
#include "message/MessageTypes.h"
#include "trace/ReceiptFacts.h"
#include "upload/FlatFileName.h"
#include "upload/MessageHead.h"
#include "upload/MessageTypes.h"

namespace rebuild {
namespace {

// The lines of `text`, each without its line end (LF or CR LF).
std::vector<std::string_view> Lines(std::string_view text) {
    // Empty lines are kept, because ReadReceipts derives line numbers from the index here; a line
    // end at the very end of the text adds no further line.
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        at = end + 1;
    }
    return out;
}

// Empty fields are kept, also at the end: "a;" split by ';' gives "a" and "", so the field count
// in ReadSentTimes reflects the separators.
std::vector<std::string_view> Split(std::string_view line, char by) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    for (;;) {
        std::size_t end = line.find(by, at);
        out.push_back(line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at));
        if (end == std::string_view::npos) return out;
        at = end + 1;
    }
}

}  // namespace

void ReadSentTimes(std::string_view recordText, SentTimes& times) {
    for (std::string_view line : Lines(recordText)) {
        std::vector<std::string_view> fields = Split(line, '\t');
        if (fields.size() != 5 || fields[1] != logs::kUploadType || fields[4] != logs::kUploadSuccess)
            continue;
        std::string_view at = fields[3];  // YYYY/MM/DD-hh:mm:ss
        // The date takes ten characters: "2024/03/05-10:20:30" gives the day "20240305". A shorter
        // field is dropped before substr could throw on it.
        if (at.size() < 10) continue;
        std::string day =
            std::string(at.substr(0, 4)) + std::string(at.substr(5, 2)) + std::string(at.substr(8, 2));
        times[{std::string(fields[0]), std::move(day)}] = std::string(at);
    }
}

std::string SentName(std::string_view onDisk) {
    std::string name;
    if (upload::GbkNameOf(onDisk, name) != upload::NameVerdict::Taken) return {};
    upload::UpperCaseGbk(name);
    // The whole name is tried before any shortening, so a flat file's name that itself ends in
    // digits stays whole. Only one numeric ending is taken off below.
    if (upload::MessageTypeOfFile(name)) return name;
    std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot + 1 == name.size() ||
        name.find_first_not_of("0123456789", dot + 1) != std::string::npos)
        return {};
    std::string shorter = name.substr(0, dot);
    return upload::MessageTypeOfFile(shorter) ? shorter : std::string();
}

std::string ReceiptCodeOf(std::string_view collected) {
    const std::string name(collected);
    if (!download::IsReceiptFileName(name)) return {};
    for (const message::ReceiptKind& kind : message::ReceiptKinds()) {
        if (!name.starts_with(kind.filePrefix)) continue;
        std::string stamp = name.substr(kind.filePrefix.size(), 12);
        for (const message::MessageType& type : message::MessageTypes()) {
            std::string code = std::string(type.Family()) + std::string(kind.number);
            // Building the name again from code and stamp and comparing it whole confirms the
            // family too, which the prefix alone does not settle.
            if (download::ReceiptFileName(code, stamp) == name) return code;
        }
    }
    return {};
}

std::vector<trace::Receipt> ReadReceipts(std::string_view text, std::string_view code,
                                         std::string_view collected, std::string_view deliveredAs) {
    std::vector<trace::Receipt> out;
    std::vector<std::string_view> lines = Lines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with(message::kReceiptBodyTag)) continue;
        // A fresh receipt for each line keeps facts from a line that failed to parse out of the
        // next one.
        trace::Receipt r;
        // a body holding line ends spans several lines; the data that matters is on its first
        if (!trace::ReadReceiptFacts(code, lines[i], r)) continue;
        r.file = std::string(collected);
        r.line = static_cast<int>(i) + 1;
        r.deliveredAs = std::string(deliveredAs);
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace rebuild
