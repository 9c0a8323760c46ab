// The data-centre stand-in answering a backlog of the station's manifests, against what it cannot do
// without, all in one run on a demo home on the MQ stand-in (every commit reaches the disk):
//   BM_PeerRawJudgeAndSign   one core verifying a station message and signing its receipt, nothing else
//   BM_PeerAnswers/B         `stationctl peer`'s work over 5,000 waiting messages, B messages per unit
//                            of work (1: a commit per message, as the stand-in answered before batches)
// Items are messages answered. Build stationctl, mqstandin and mqstandin_command first: the benchmark
// makes a demo home with them.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/upload/SampleLines.h"
#include "BenchHome.h"
#include "DeepQueues.h"
#include "SendRounds.h"
#include "message/Header.h"
#include "mqcontrol/MqLibrary.h"
#include "peer/DataCentre.h"
#include "peer/PeerConfig.h"
#include "peer/ReceiptBuilder.h"
#include "settings/SecretStore.h"
#include "transport/CardSigner.h"
#include "transport/SoftwareCard.h"
#include "upload/PassServices.h"
#include "upload/SendPass.h"

namespace {

constexpr int kBacklog = 5000;

// The peer's settings as `stationctl peer` reads them, its key's PIN and the station's certificate.
struct PeerSide {
    explicit PeerSide(const bench::BenchHome& home)
        : key(transport::CardFiles::InDirectory(home.Dir() + "peer")) {
        std::string error;
        if (peer::LoadPeerConfig(home.Dir() + "peer/peer.ini", config, error) != 0) return;
        config.stationCertificate = home.Dir() + config.stationCertificate;
        config.keyDirectory = home.Dir() + config.keyDirectory;
        settings::SecretStore(home.Dir() + "peer/secret.ini", "peer").Get(peer::kPinSecret, pin);
        ready = platform::ReadWholeFile(config.stationCertificate, certificate) == 0 && !pin.empty();
    }
    peer::PeerConfig config;
    transport::SoftwareCard key;
    std::string pin, certificate;
    bool ready = false;
};

#define NEED_PEER(home, side)                                                                            \
    bench::BenchHome home;                                                                               \
    if (!home.Ready()) return state.SkipWithError(("no bench home: " + home.Error()).c_str());           \
    if (!bench::DeepQueues(home)) return state.SkipWithError("the demo's queues cannot be made deeper"); \
    PeerSide side(home);                                                                                 \
    if (!side.ready) return state.SkipWithError("the demo's peer settings, PIN or certificate are missing")

// One station message as the send pass makes it: put by a pass of one line and taken back.
std::string StationMessage(bench::BenchHome& home, upload::PassServices& services, const PeerSide& side) {
    platform::WriteWholeFile(home.Dir() + "upload/ONE.mft", sample::MftLine(1) + "\r\n");
    upload::SendSummary summary;
    upload::SendPass(home.station, home.station.Settings, services.Send(), &summary);
    mqcontrol::MqLibrary mq;
    if (mq.Load() != 0) return {};
    const mqcontrol::MqEntryPoints& api = mq.Api();
    MQHCONN hconn = 0;
    MQHOBJ hobj = 0;
    MQLONG cc = MQCC_OK, rc = MQRC_NONE, length = 0;
    std::string name = side.config.queueManager;
    name.resize(MQ_Q_MGR_NAME_LENGTH, ' ');
    api.MQCONN(name.data(), &hconn, &cc, &rc);
    MQOD od = {MQOD_DEFAULT};
    side.config.transmissionQueue.copy(od.ObjectName, MQ_Q_NAME_LENGTH);
    api.MQOPEN(hconn, &od, MQOO_INPUT_AS_Q_DEF, &hobj, &cc, &rc);
    MQMD md = {MQMD_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
    std::string buffer(1 << 20, '\0');
    api.MQGET(hconn, hobj, &md, &gmo, static_cast<MQLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
    api.MQDISC(&hconn, &cc, &rc);
    return cc == MQCC_OK ? buffer.substr(0, static_cast<std::size_t>(length)) : std::string();
}

void BM_PeerRawJudgeAndSign(benchmark::State& state) {
    NEED_PEER(home, side);
    upload::PassServices services(home.station, platform::DefaultClock());
    const std::string message = StationMessage(home, services, side);
    if (message.empty()) return state.SkipWithError("no station message to judge");
    transport::VerifyKey stationKey;
    std::string why;
    stationKey.Load(side.certificate, why);
    transport::CardSigner signer(side.key);
    for (auto _ : state) {
        peer::Judgement j = peer::JudgeMessage(message, stationKey);
        if (!j.accepted) return state.SkipWithError(("not accepted: " + j.reason).c_str());
        std::string receipt = peer::ReceiptMessage(j, "MFT201", side.config.senderId, "20260506093000",
                                                   peer::ReceiptBody(message, j, "MFT201", "20260506093000"));
        std::string signature;
        std::size_t size = 200;
        if (signer.ChangeSign(message::SignedPart(receipt), signature, size, side.pin) != 0)
            return state.SkipWithError("the data centre's key did not sign");
        benchmark::DoNotOptimize(signature);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PeerAnswers(benchmark::State& state) {
    NEED_PEER(home, side);
    upload::PassServices services(home.station, platform::DefaultClock());
    mqcontrol::MqLibrary mq;
    if (mq.Load() != 0) return state.SkipWithError("no MQ library");
    peer::DataCentre centre(side.config, mq.Api(), side.key, side.pin, side.certificate,
                            platform::DefaultClock());
    const std::size_t batch = static_cast<std::size_t>(state.range(0));
    std::string content;
    for (int l = 0; l < kBacklog; ++l) content += sample::MftLine(1) + "\r\n";
    int round = 0;
    peer::PeerSummary summary;
    for (auto _ : state) {
        state.PauseTiming();
        platform::WriteWholeFile(home.Dir() + "upload/P" + std::to_string(round++) + ".mft", content);
        upload::SendSummary sent;
        upload::SendPass(home.station, home.station.Settings, services.Send(), &sent);
        if (sent.messagesSent != kBacklog) return state.SkipWithError("the backlog was not sent");
        state.ResumeTiming();
        if (centre.HandleWaiting(summary, batch) != peer::kPeerDone)
            return state.SkipWithError("the stand-in failed (see log/peer/)");
    }
    if (summary.accepted != round * kBacklog || summary.receipts != round * kBacklog)
        return state.SkipWithError(("answered " + std::to_string(summary.accepted)).c_str());
    state.SetItemsProcessed(summary.accepted);
}

BENCHMARK(BM_PeerRawJudgeAndSign)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PeerAnswers)
    ->ArgName("B")
    ->Arg(1)
    ->Arg(peer::kPeerBatchMessages)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
