// A whole send pass against its two costly steps alone, in the same run on the same disk: messages per
// second of the pass (files of 100 manifest lines, the software card, the MQ stand-in), of ChangeSign
// alone and of the transport's put alone. And the scan and sort of 100,000 waiting files.
//
// Build stationctl, mqstandin and mqstandin_command first: the benchmark makes a demo home with them.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/upload/SampleLines.h"
#include "BenchHome.h"
#include "SendRounds.h"
#include "message/Header.h"
#include "upload/FlatFileScan.h"
#include "upload/MessageHead.h"
#include "upload/PassServices.h"
#include "upload/SendPass.h"

namespace {

constexpr int kLinesPerFile = 100;
constexpr int kFilesPerPass = 10;

// One framed manifest message as the pass builds it, before signing.
std::string Message(const settings::Station& station) {
    std::string name = "BENCH.MFT", head;
    upload::BuildMessageHead(name, station.SENDID, platform::DefaultClock(), head);
    return head + sample::MftLine(1);
}

void BM_ChangeSign(benchmark::State& state) {
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    upload::PassServices services(home.station, platform::DefaultClock());
    const std::string message = Message(home.station);
    std::string text;
    for (auto _ : state) {
        std::size_t length = message::Span(message::HeadField::Signature).length;
        int r = services.Signer().ChangeSign(message::SignedPart(message), text, length,
                                             home.station.Settings.IcCodePwd.View());
        if (r != 0) return state.SkipWithError("ChangeSign failed");
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

void BM_ExpSendData(benchmark::State& state) {
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    upload::PassServices services(home.station, platform::DefaultClock());
    const std::string message = Message(home.station);
    for (auto _ : state)
        if (services.Transport().ExpSendData(message, "MFT101") != 0)
            return state.SkipWithError("ExpSendData failed");
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

void BM_SendPass(benchmark::State& state) {
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    upload::PassServices services(home.station, platform::DefaultClock());
    if (!bench::SendRounds(state, home, services, kFilesPerPass, kLinesPerFile)) return;
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

// 100,000 small files waiting in the upload directory.
void BM_ScanAndSort100k(benchmark::State& state) {
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    const std::string dir = home.Dir() + "upload/";
    for (int i = 0; i < 100000; ++i) platform::WriteWholeFile(dir + "F" + std::to_string(i) + ".mft", "x");
    for (auto _ : state) {
        upload::FlatFileList list;
        if (upload::ScanFlatFiles("MFT", dir, "*.mft", list) != upload::kScanFound || list.size() != 100000)
            return state.SkipWithError("scan failed");
        upload::SortByCreationTime(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

BENCHMARK(BM_ChangeSign)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ExpSendData)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SendPass)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_ScanAndSort100k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
