// stationctl peer: the data-centre stand-in. It answers the station's messages with signed receipts,
// as the data centre at the other end of the sending channel would.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/Home.h"
#include "cli/StopSignal.h"
#include "mqcontrol/MqLibrary.h"
#include "peer/DataCentre.h"
#include "peer/PeerConfig.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/StringFormat.h"
#include "settings/SecretStore.h"
#include "transport/SoftwareCard.h"

namespace cli {
namespace {

// Shown by --help. The receipt codes and the batch size are plain text here, so a change of that
// behaviour has to be carried over by hand.
constexpr const char* kDescription =
    "The data-centre stand-in, run in the station's home. While the station's sending channel runs it\n"
    "takes the station's messages off the transmission queue, checks each signature against the\n"
    "station's certificate and each line with the validator of its type, and puts signed receipts on\n"
    "the station's incoming queue: 201 for an accepted message (and 301 for declarations, transfers\n"
    "and entrustment filings), 901 for a rejected one. Messages are answered in batches of up to 256,\n"
    "each batch with all its receipts one unit of work.\n"
    "One line per message is printed once its batch is committed; log lines go to log/peer/.\n";

constexpr const char* kFooter =
    "The MQ library is $STATION_MQ_LIBRARY, else IBM MQ's (libmqm_r.so; libmqic_r.so with\n"
    "STATION_MQ_MODE=client) when it is installed, else the stand-in installed with the program.\n"
    "\n"
    "Exit status: 0 done (or stopped by a signal), 1 a call to MQ or the signing failed (with --once),\n"
    "2 usage error, settings, key, certificate or MQ library missing.\n";

// Prints the reason and yields the exit code in one go, so that each setup check in Run can return
// it directly. Setup faults give 2 with or without --once.
int SetupError(const std::string& text) {
    std::fprintf(stderr, "stationctl peer: %s\n", text.c_str());
    return kExitUsage;
}

// Filled by the command-line parser; the initial values are what Run sees when an option is not
// given.
struct Options {
    bool once = false;
    std::string configFile{peer::kDefaultConfigFile};
};

// Sets everything up in order of dependence (settings, certificate, PIN, key, MQ library), then
// answers messages round by round. A setup step that fails returns before the first round, so no
// message has been taken by then.
int Run(const Options& o) {
    const bool once = o.once;
    const std::string& configFile = o.configFile;
    // Line buffering lets each line out as it is completed even when the output goes to a file or
    // pipe, where it would otherwise sit in a full buffer's worth of text.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    peer::PeerConfig config;
    std::string error;
    if (peer::LoadPeerConfig(configFile, config, error) != 0) return SetupError(error);
    // the paths of peer.ini are the home's when relative
    config.stationCertificate = Home().Resolve(config.stationCertificate);
    config.keyDirectory = Home().Resolve(config.keyDirectory);
    config.secretFile = Home().Resolve(config.secretFile);
    std::string certificate;
    if (int e = platform::ReadWholeFile(config.stationCertificate, certificate))
        return SetupError("cannot read the station's certificate " + config.stationCertificate + ": " +
                          platform::ErrorText(e));
    // Read before the queue work starts, so a missing PIN shows up as a setup error and not at the
    // first receipt to be signed.
    std::string pin;
    settings::SecretStore secrets(config.secretFile, peer::kPeerLogModule);
    if (secrets.Get(peer::kPinSecret, pin) != 0)
        return SetupError("no " + std::string(peer::kPinSecret) + " in " + config.secretFile +
                          " (see log/peer/)");
    transport::SoftwareCard key(transport::CardFiles::InDirectory(config.keyDirectory));
    // Must be loaded before Api() is handed to the data centre below. Being declared earlier than
    // `centre`, the library and the key are also destroyed after it.
    mqcontrol::MqLibrary mq;
    if (mq.Load() != 0) return SetupError("cannot load the MQ library: " + mq.LastError());

    const platform::Clock& clock = platform::DefaultClock();
    // The PIN and the certificate are moved from; neither local may be read after this.
    peer::DataCentre centre(config, mq.Api(), key, std::move(pin), std::move(certificate), clock);
    centre.report = [](const std::string& line) { PrintOut("peer: " + line); };

    CatchStopSignals();

    // A stop is taken between rounds only: a round answers every message waiting, each batch of
    // messages with all their receipts in one unit of work, so a stop never leaves a message half
    // answered.
    bool channelWasDown = false;
    for (;;) {
        // A new summary for each round, so its counts and its channel state belong to that round
        // alone.
        peer::PeerSummary summary;
        int r = centre.HandleWaiting(summary);
        // The channel is reported when its state changes, not at each poll. As the loop starts
        // from "not down", rounds that find it down, down, up print two lines, and a channel that
        // runs from the start prints none.
        if (summary.channelDown != channelWasDown || (once && summary.channelDown))
            PrintOut(summary.channelDown
                         ? "peer: 通道" + config.channel + "未运行，报文留在" + config.transmissionQueue
                         : "peer: 通道" + config.channel + "运行中");
        channelWasDown = summary.channelDown;
        // Without --once a failed round does not end the program: the loop pauses and tries again.
        if (r != peer::kPeerDone)
            PrintErr("peer: 处理报文出错（见log/peer/），" +
                     std::string(once ? "报文留在队列中" : "稍后重试"));
        if (once) {
            PrintOut(Format("peer: 取走%d条报文，受理%d条，退单%d条，发出%d条回执", summary.taken,
                            summary.accepted, summary.rejected, summary.receipts));
            // The status follows the round's result alone; a channel that is down changes it only
            // if HandleWaiting also returns something other than kPeerDone.
            return r == peer::kPeerDone ? kExitOk : kExitFaults;
        }
        // The pause is cut into steps of 100 ms so that a stop is noticed quickly: with
        // pollSeconds 5 there are up to 50 short sleeps, and a request is seen after at most about
        // one of them.
        for (int i = 0; i < config.pollSeconds * 10 && !StopRequested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Checked after the pause, which a stop also cuts short. This is the way out without
        // --once, and it gives kExitOk even if an earlier round failed.
        if (StopRequested()) return kExitOk;
    }
}

RunFn Define(CLI::App& app) {
    // Shared because the parser writes into it after Define has returned; the returned function
    // keeps it alive until the command has run.
    auto o = std::make_shared<Options>();
    app.description(kDescription);
    app.footer(kFooter);
    app.add_flag("--once", o->once,
                 "answer what is waiting now and exit (default: look again every PollSeconds until SIGINT or "
                 "SIGTERM)");
    app.add_option(
           "--config", o->configFile,
           "the stand-in's settings (default: peer/peer.ini, as stationctl demo init writes it): queue "
           "manager, transmission queue, channel, reply queue, the station's certificate, the data "
           "centre's key directory and the file holding its PIN")
        ->type_name("FILE");
    return [o] { return Run(*o); };
}

// A namespace-scope object whose constructor takes the command's name, summary line and Define
// during static initialization, so nothing in here has to call it.
const CommandRegistrar kRegistrar("peer",
                                  "the data-centre stand-in: answers the station's messages with receipts",
                                  &Define);

}  // namespace
}  // namespace cli
