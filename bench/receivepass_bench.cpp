// A whole receive pass against the signature check alone, in the same run: receipts per second of
// DownloadReceipts (take under syncpoint, verify, append and flush, commit, deliver) and of
// ExpVerifySign by itself, over the MQ stand-in on the same disk.
//
// Build stationctl, mqstandin and mqstandin_command first: the benchmark makes a demo home with them.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchHome.h"
#include "ReceiveRounds.h"
#include "SignedReceipt.h"
#include "download/DownloadReceipts.h"
#include "message/Header.h"
#include "upload/PassServices.h"

namespace {

constexpr int kReceiptsPerPass = 200;

using bench::SignedReceipt;

void BM_ExpVerifySign(benchmark::State& state) {
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    upload::PassServices services(home.station, platform::DefaultClock());
    std::string receipt = SignedReceipt(home);
    if (receipt.empty()) return state.SkipWithError("the data centre's key did not sign");
    std::string signature = bench::SignatureText(receipt);
    std::string_view data = message::SignedPart(receipt);
    for (auto _ : state)
        if (services.Transport().ExpVerifySign(signature, data) != 0)
            return state.SkipWithError("not verified");
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

void BM_ReceivePass(benchmark::State& state) {
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    upload::PassServices services(home.station, platform::DefaultClock());
    if (bench::ReceiveRounds(state, home, services, kReceiptsPerPass) < 0) return;
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

BENCHMARK(BM_ExpVerifySign)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ReceivePass)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
