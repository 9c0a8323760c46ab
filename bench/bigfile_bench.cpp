// A send pass's peak memory does not grow with the size of a flat file: the same pass over a file of
// 1 MiB (the baseline) and of 1 GiB, each 16 manifest lines whose text is followed, after a carriage
// return, by a long tail the pass reads through and does not send. The files go through the whole pass
// (header, check, software card, MQ stand-in). `peak_growth_MiB` is how far the pass pushed the
// process's peak resident memory above everything before it; run the baseline first (as registered),
// since that peak only grows. BM_ReadWholeFile1GiB shows, in the same run, what holding the whole file
// at once would add.
//
// Build stationctl, mqstandin and mqstandin_command first: the benchmark makes a demo home with them.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/upload/SampleLines.h"
#include "BenchHome.h"
#include "upload/PassServices.h"
#include "upload/SendPass.h"

namespace {

constexpr int kLines = 16;

// Writes `path`: kLines manifest lines, each with a tail of `tailBytes` after its carriage return.
bool WriteFile(const std::string& path, std::size_t tailBytes) {
    const std::string piece(1 << 20, 'x');
    platform::RemoveFile(path);
    for (int l = 0; l < kLines; ++l) {
        if (platform::AppendToFile(path, sample::MftLine(1) + "\r") != 0) return false;
        for (std::size_t left = tailBytes; left > 0;) {
            std::size_t n = std::min(left, piece.size());
            if (platform::AppendToFile(path, std::string_view(piece).substr(0, n)) != 0) return false;
            left -= n;
        }
        if (platform::AppendToFile(path, "\r\n") != 0) return false;
    }
    return true;
}

void SendOneFile(benchmark::State& state, std::size_t fileBytes) {
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    upload::PassServices services(home.station, platform::DefaultClock());
    const std::string path = home.Dir() + "upload/BIG.mft";
    upload::SendSummary summary;
    double growth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!WriteFile(path, fileBytes / kLines)) return state.SkipWithError("the file could not be written");
        double before = bench::PeakMemoryMiB();
        state.ResumeTiming();
        upload::SendPass(home.station, home.station.Settings, services.Send(), &summary);
        state.PauseTiming();
        growth = std::max(growth, bench::PeakMemoryMiB() - before);
        state.ResumeTiming();
    }
    if (summary.messagesSent != static_cast<int>(state.iterations()) * kLines || summary.filesSent == 0)
        return state.SkipWithError("lines not sent");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileBytes));
    state.counters["file_MiB"] = static_cast<double>(fileBytes) / (1 << 20);
    state.counters["peak_growth_MiB"] = growth;
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

void BM_SendPass1MiBFile(benchmark::State& state) {
    SendOneFile(state, std::size_t{1} << 20);
}
void BM_SendPass1GiBFile(benchmark::State& state) {
    SendOneFile(state, std::size_t{1} << 30);
}

// What the pass held before it read in pieces: the whole file in memory at once. Registered last, as
// it lifts the process's peak for everything after it.
void BM_ReadWholeFile1GiB(benchmark::State& state) {
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    const std::string path = home.Dir() + "upload/BIG.mft";
    if (!WriteFile(path, (std::size_t{1} << 30) / kLines)) return state.SkipWithError("no file");
    double before = bench::PeakMemoryMiB();
    for (auto _ : state) {
        std::string content;
        if (platform::ReadWholeFile(path, content) != 0) return state.SkipWithError("not read");
        benchmark::DoNotOptimize(content.data());
    }
    state.counters["peak_growth_MiB"] = bench::PeakMemoryMiB() - before;
}

BENCHMARK(BM_SendPass1MiBFile)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_SendPass1GiBFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ReadWholeFile1GiB)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
