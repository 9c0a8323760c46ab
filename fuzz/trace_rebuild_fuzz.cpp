// What `trace --rebuild` reads, as damaged or hand-made files: the upload record file, a flat file of
// a dated backup directory and a receipt file waiting in the download item's backup directory (the
// input split at its first two NUL bytes). The index is emptied and made again from them each time;
// it must stay open and count no more lines than the flat file holds.
#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "download/ReceiptNames.h"
#include "message/MessageTypes.h"
#include "rebuild/RebuildIndex.h"
#include "settings/SystemSettings.h"
#include "trace/TraceIndex.h"

namespace {

constexpr const char* kName = "trace_rebuild";

std::string_view Part(std::string_view& rest) {
    std::size_t end = rest.find('\0');
    std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

struct Rebuilder {
    fuzz::FuzzHome home;
    settings::Station station;
    trace::TraceIndex index{home.Path()};
    std::string receiptName;

    Rebuilder() {
        station.HomeDir = home.Path();
        station.LogModuleName = "MFT";
        settings::SystemSettings& s = station.Settings;
        s.SystemName = "MFT";
        s.ItemCount = 2;
        s.Items[0].ItemTag = settings::kUploadTag;
        s.Items[0].UpdownloadPath = home.File("upload/");
        s.Items[0].BackupDir = home.File("upbak/");
        s.Items[0].ErrDir = home.File("uperr/");
        s.Items[1].ItemTag = settings::kDownloadTag;
        s.Items[1].UpdownloadPath = home.File("download/");
        s.Items[1].BackupDir = home.File("downbak/");
        s.Items[1].ErrDir = home.File("downerr/");
        station.DownloadItemIndex = 1;
        const message::MessageType& type = message::MessageTypes().front();
        std::string code = std::string(type.Family()) + std::string(type.receipts.front());
        receiptName = download::ReceiptFileName(code, "202605060900").value_or("");
        if (receiptName.empty()) fuzz::Broken(kName, "no receipt file name for the first message type");
        if (index.Open() != trace::kTraceOk) fuzz::Broken(kName, "cannot open the index");
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rebuilder r;
    std::string_view rest = fuzz::AsText(data, size);
    r.home.Write("log/MFT/MFT20260506_file.log", Part(rest));
    std::string_view flat = Part(rest);
    r.home.Write("upbak/20260506/A.MFT", flat);
    r.home.Write("downbak/" + r.receiptName, rest);

    rebuild::RebuildCount count;
    int e = rebuild::RebuildIndex(r.station, r.index, &count);
    if (e != trace::kTraceOk) fuzz::Broken(kName, "the index could not be rebuilt from readable files");
    if (!r.index.IsOpen()) fuzz::Broken(kName, "the index closed");
    std::size_t lines = 0;
    for (std::size_t at = 0; at < flat.size(); ++lines) {
        std::size_t end = flat.find('\n', at);
        at = end == std::string_view::npos ? flat.size() : end + 1;
    }
    if (count.lines < 0 || static_cast<std::size_t>(count.lines) > lines)
        fuzz::Broken(kName, "more lines counted than the flat file holds");
    return 0;
}
