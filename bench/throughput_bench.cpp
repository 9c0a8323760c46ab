// Throughput of the passes against the signature they cannot do without, on the MQ stand-in (WAL,
// synchronous FULL: every commit reaches the disk):
//   BM_RawSign                      ECDSA P-256 signing with the station card's own key, nothing else
//   BM_DiskFlush                    a line appended and flushed (fdatasync) in the bench home: what
//                                   the disk allows the passes' commits on a shared, loaded machine
//   BM_SendPass/N/files/lines       a whole send pass over that many manifests of that many lines,
//                                   N lines per unit of work
//   BM_RawVerify                    verifying a receipt against the data centre's public key, parsed once
//   BM_ReceivePass/N/receipts       a whole receive pass over that many receipts, N per unit of work
//   BM_ReceivePassAlternating/...   the same with ENT201 and ENT301 receipts in turn (a new receipt
//                                   file at every receipt), run by itself with --benchmark_filter
// bench/run-throughput.sh runs each in a process of its own (so peak_MiB is that pass's peak RSS) and
// prints the ratios. Build stationctl, mqstandin and mqstandin_command first: the benchmark makes a
// demo home with them.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <string>

#include "../tests/upload/SampleLines.h"
#include "BenchHome.h"
#include "DeepQueues.h"
#include "ReceiveRounds.h"
#include "SendRounds.h"
#include "SignedReceipt.h"
#include "download/DownloadReceipts.h"
#include "message/HeadLayout.h"
#include "transport/OpenSsl.h"
#include "transport/Signature.h"
#include "transport/SoftwareCard.h"
#include "upload/MessageHead.h"
#include "upload/PassServices.h"
#include "upload/SendPass.h"

namespace {

#define NEED_HOME(home)                                                                       \
    bench::BenchHome home;                                                                    \
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str()); \
    if (!bench::DeepQueues(home)) return state.SkipWithError("the demo's queues cannot be made deeper")

// What the card signs of one manifest message: from offset 322 to its end.
std::string SignedPart(const settings::Station& station) {
    std::string name = "BENCH.MFT", head;
    upload::BuildMessageHead(name, station.SENDID, platform::DefaultClock(), head);
    return (head + sample::MftLine(1)).substr(message::kSignedFrom);
}

void BM_RawSign(benchmark::State& state) {
    NEED_HOME(home);
    std::string pem, why;
    platform::ReadWholeFile(upload::StationCard(home.station).keyFile, pem);
    transport::ossl::Bio bio = transport::ossl::MemoryBio(pem);
    std::string pin(home.station.Settings.IcCodePwd.View());
    transport::ossl::Pkey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, pin.data()));
    if (!key) return state.SkipWithError("the card's key does not open with the station's PIN");
    const std::string data = SignedPart(home.station);
    for (auto _ : state) benchmark::DoNotOptimize(transport::SignSha256(key.get(), data, why));
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

void BM_DiskFlush(benchmark::State& state) {
    NEED_HOME(home);
    const std::string path = home.Dir() + "flush.bench";
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return state.SkipWithError("cannot open a file in the bench home");
    const std::string line(100, 'x');
    for (auto _ : state)
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
            ::fdatasync(fd) != 0)
            break;
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}

void BM_SendPass(benchmark::State& state) {
    NEED_HOME(home);
    home.station.BatchSize = static_cast<int>(state.range(0));
    upload::PassServices services(home.station, platform::DefaultClock());
    const int files = static_cast<int>(state.range(1)), lines = static_cast<int>(state.range(2));
    if (!bench::SendRounds(state, home, services, files, lines)) return;
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

void BM_RawVerify(benchmark::State& state) {
    NEED_HOME(home);
    std::string receipt = bench::SignedReceipt(home), cert, why;
    if (receipt.empty()) return state.SkipWithError("the data centre's key did not sign");
    platform::ReadWholeFile(home.Dir() + "port.cer", cert);
    transport::VerifyKey key;
    if (key.Load(cert, why) != transport::kVerifyOk) return state.SkipWithError("port.cer holds no key");
    std::string signature = bench::SignatureText(receipt);
    std::string der = transport::Base64Decode(signature).value_or("");
    std::string_view data = message::SignedPart(receipt);
    for (auto _ : state)
        if (key.Verify(data, der, why) != transport::kVerifyOk) return state.SkipWithError("not verified");
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

void BM_ReceivePass(benchmark::State& state) {
    NEED_HOME(home);
    home.station.BatchSize = static_cast<int>(state.range(0));
    upload::PassServices services(home.station, platform::DefaultClock());
    if (bench::ReceiveRounds(state, home, services, static_cast<int>(state.range(1)), 1000) < 0) return;
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

// ENT201 and ENT301 receipts in turn, as the data centre answers: a new receipt file at every receipt.
void BM_ReceivePassAlternating(benchmark::State& state) {
    NEED_HOME(home);
    home.station.BatchSize = static_cast<int>(state.range(0));
    upload::PassServices services(home.station, platform::DefaultClock());
    if (bench::ReceiveRounds(state, home, services, static_cast<int>(state.range(1)), 1000, true) < 0) return;
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

BENCHMARK(BM_RawSign)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_DiskFlush)->Unit(benchmark::kMicrosecond)->UseRealTime();
// the many small files producers drop and one large file at the usual unit of work, five rounds each
// so that one slow flush of a loaded disk weighs less
BENCHMARK(BM_SendPass)
    ->ArgNames({"N", "files", "lines"})
    ->Args({100, 50, 100})
    ->Args({100, 1, 5000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
// 10,000 lines at every unit of work
BENCHMARK(BM_SendPass)
    ->ArgNames({"N", "files", "lines"})
    ->Args({1, 10, 1000})
    ->Args({10, 10, 1000})
    ->Args({100, 10, 1000})
    ->Args({1000, 10, 1000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_RawVerify)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReceivePass)
    ->ArgNames({"N", "receipts"})
    ->Args({100, 5000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseRealTime();
BENCHMARK(BM_ReceivePassAlternating)
    ->ArgNames({"N", "receipts"})
    ->Args({100, 2000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_ReceivePass)
    ->ArgNames({"N", "receipts"})
    ->Args({1, 10000})
    ->Args({10, 10000})
    ->Args({100, 10000})
    ->Args({1000, 10000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
