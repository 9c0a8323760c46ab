// The receive side over any message taken off the queue: GetMessageHead without the signature check,
// ParseMessageBlocks and SaveReceipt into the download item's backup directory, then the delivery of
// the receipt file. The message is also checked as it stands against a software card's certificate,
// and once more with its signature field replaced by the card's signature of its signed part, which
// must verify.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzHome.h"
#include "download/ReceiptStore.h"
#include "download/ReceivedMessage.h"
#include "log/CheckLog.h"
#include "log/HVLog.h"
#include "log/ProcessRecord.h"
#include "message/HeadLayout.h"
#include "platform/FileSystem.h"
#include "settings/SystemSettings.h"
#include "transport/HvLibrary.h"
#include "transport/SoftwareCard.h"
#include "transport/Transport.h"

namespace {

constexpr std::string_view kPin = "123456";
constexpr std::size_t kSignatureField = 122, kSignatureWidth = 200;

[[noreturn]] void Fault(const std::string& what) {
    std::fprintf(stderr, "received message: %s\n", what.c_str());
    std::abort();
}

struct Receiver {
    fuzz::FuzzHome home;
    mqcontrol::MqEntryPoints noMq;  // a signature check never reaches MQ
    transport::HvLibrary library{noMq};
    std::unique_ptr<transport::Transport> transport;
    transport::SoftwareCard card{transport::CardFiles::InDirectory(home.File("card"))};
    settings::Station station;
    settings::MessageItem item;

    Receiver() {
        logs::HVLogConfigure(home.Dir(), home.Clock());
        station.HomeDir = home.Path();
        station.LogModuleName = "FUZ";
        item.ItemTag = settings::kDownloadTag;
        item.BackupDir = home.File("backup/");
        item.UpdownloadPath = home.File("download/");
        platform::CreateDirectories(item.BackupDir);
        platform::CreateDirectories(item.UpdownloadPath);
        home.SilenceDayLog("FUZ");
        home.SilenceDayLog(transport::kExpLogModule);
        home.Silence(logs::RecordFilePath(settings::LogContextOf(station, home.Clock())));

        std::string zez2a;
        if (platform::ReadWholeFile(STATION_SOURCE_DIR "/demo/config/zez2a.ini.tpl", zez2a) != 0)
            Fault("no demo zez2a.ini.tpl");
        home.Write("hvt/config/zez2a.ini", zez2a);
        platform::CreateDirectories(home.File("card"));
        std::string error;
        if (transport::CreateSoftwareCard(card.Files(), kPin, "fuzz", home.Clock(), 3650, error) != 0)
            Fault("cannot make a card: " + error);
        if (card.SpcInitEnvEx() != 0 || card.SpcVerifyPIN(kPin) != 0) Fault("cannot open the card");

        transport::TransportOptions options;
        std::string hvtHome = home.File("hvt");
        options.transportHome = [hvtHome] { return std::optional<std::string>(hvtHome); };
        options.certificateFile = card.Files().certFile;
        options.securePassword = "1234";
        transport = std::make_unique<transport::Transport>(library, options);
    }

    // The card's signature of `data` as the data centre writes it into the field.
    std::string Sign(std::string_view data) {
        std::string raw, text;
        std::size_t rawLength = 256, textLength = kSignatureWidth;  // capacities in, lengths out
        if (card.SpcSignData(data, raw, rawLength) != 0) Fault("cannot sign");
        if (card.SpcEncodePEM(std::string_view(raw).substr(0, rawLength), text, textLength) != 0)
            Fault("cannot encode the signature");
        return text.substr(0, textLength);
    }
};

Receiver& TheReceiver() {
    static Receiver receiver;
    return receiver;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    Receiver& r = TheReceiver();
    r.home.Enter(argc, argv);  // the check log is written below the working directory
    r.home.Silence(logs::CheckLogPath(r.home.Path(), r.home.Clock()));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Receiver& r = TheReceiver();
    std::string_view input = fuzz::AsText(data, size);

    download::ReceivedMessage message;
    message.raw = std::string(input);
    if (download::GetMessageHead(message, "0", *r.transport) != 0) Fault("unchecked head refused");
    if (download::ParseMessageBlocks(message) == 0) {
        download::ReceiptStore store(r.station, r.item, r.home.Clock());
        store.SaveReceipt(message.messageType, message.Body());
        store.DeliverPending();
    }
    r.home.Empty("backup");
    r.home.Empty("download");

    download::ReceivedMessage asSent;
    asSent.raw = message.raw;
    int checked = download::GetMessageHead(asSent, "1", *r.transport);
    if (checked != 0 && checked != download::kHeadNoSignature && checked != transport::kVerifyFailed)
        Fault("signature check failed with " + std::to_string(checked));

    // the same text signed by the card: the check must pass
    std::string text(asSent.Text());
    if (text.size() < message::kSignedFrom) text.resize(message::kSignedFrom, ' ');
    std::string signature = r.Sign(std::string_view(text).substr(message::kSignedFrom));
    signature.resize(kSignatureWidth, ' ');
    text.replace(kSignatureField, kSignatureWidth, signature);
    download::ReceivedMessage signedOne;
    signedOne.raw = text;
    if (int v = download::GetMessageHead(signedOne, "1", *r.transport); v != 0)
        Fault("a message the card signed does not verify: " + std::to_string(v));
    return 0;
}
