// The evidence index's cost and size. A send pass with the index against the same pass in a home whose
// index cannot be opened (trace.db a directory: every note is skipped at once), in the same run on the
// same disk; the index's own writes per batch of 100 lines and 100 receipts; a query by key with a
// million lines in the index; and the size of the index per day of 50,000 lines with their 201 and 301
// receipts, generated, and that size times 365.
//
// Build stationctl, mqstandin and mqstandin_command first: the pass benchmark makes a demo home with them.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "../tests/upload/SampleLines.h"
#include "BenchHome.h"
#include "SendRounds.h"
#include "trace/TraceIndex.h"
#include "upload/PassServices.h"
#include "upload/SendPass.h"

namespace {

constexpr int kLinesPerFile = 100;
constexpr int kFilesPerPass = 10;
constexpr int kBatch = 100;

// A scratch directory for an index alone, removed at the end.
struct Scratch {
    Scratch() {
        std::string t = (std::filesystem::temp_directory_path() / "station-trace-bench-XXXXXX").string();
        dir = ::mkdtemp(t.data()) ? t : std::string();
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
};

std::string Bill(int n) {
    return "HAWB" + std::to_string(10000000 + n);
}

trace::SentLine Line(int n) {
    return trace::SentLine{"DEMO" + std::to_string(n / 1000) + ".ENT",
                           n % 1000 + 1,
                           "ENT",
                           "ENT101",
                           {"CA" + std::to_string(n / 5000), Bill(n)},
                           "414D5120514D486F737430352020202064488" + std::to_string(100000000000 + n),
                           "2026/12/22-10:00:00"};
}

trace::Receipt Answer(int n, const char* kind) {
    return trace::Receipt{
        "ENT",
        kind,
        {"CA" + std::to_string(n / 5000), Bill(n)},
        "20261222100100",
        std::string(kind[0] == '2' ? "PTRCV" : "PTAUD") + "20261222100100.ENT",
        n % 1000 + 1,
        std::string(kind[0] == '2' ? "download/PTRCV" : "download/PTAUD") + "202612221001000001.ENT"};
}

void BM_SendPass(benchmark::State& state) {
    bool withIndex = state.range(0) == 1;
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    if (!withIndex) platform::CreateDirectory(home.Dir() + "trace.db");
    upload::PassServices services(home.station, platform::DefaultClock());
    if (!bench::SendRounds(state, home, services, kFilesPerPass, kLinesPerFile)) return;
    trace::TraceIndex index(home.Dir());
    if (withIndex && (index.Open() != 0 || index.Find("R0F0.MFT").lines.size() != kLinesPerFile))
        return state.SkipWithError("the index did not note the lines");
    state.SetLabel(withIndex ? "with the index" : "index unusable: no notes");
}

void BM_NoteSentBatch(benchmark::State& state) {
    Scratch s;
    trace::TraceIndex index(s.dir);
    if (index.Open() != 0) return state.SkipWithError("index not opened");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<trace::SentLine> batch;
        for (int i = 0; i < kBatch; ++i) batch.push_back(Line(n++));
        state.ResumeTiming();
        if (index.NoteSent(batch) != 0) return state.SkipWithError("not noted");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

void BM_NoteReceiptsBatch(benchmark::State& state) {
    Scratch s;
    trace::TraceIndex index(s.dir);
    if (index.Open() != 0) return state.SkipWithError("index not opened");
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<trace::Receipt> batch;
        for (int i = 0; i < kBatch; ++i) batch.push_back(Answer(n++, "201"));
        state.ResumeTiming();
        if (index.NoteReceipts(batch) != 0) return state.SkipWithError("not noted");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Fills the index with `lines` lines, each with its 201 and 301 receipts, in batches as the passes
// write them (one transaction a batch).
int Fill(trace::TraceIndex& index, int lines) {
    for (int from = 0; from < lines; from += 10000) {
        std::vector<trace::SentLine> sent;
        std::vector<trace::Receipt> receipts;
        for (int n = from; n < from + 10000 && n < lines; ++n) {
            sent.push_back(Line(n));
            receipts.push_back(Answer(n, "201"));
            receipts.push_back(Answer(n, "301"));
        }
        if (int e = index.NoteSent(sent)) return e;
        if (int e = index.NoteReceipts(receipts)) return e;
    }
    return 0;
}

void BM_FindByKeyInAMillionLines(benchmark::State& state) {
    constexpr int kLines = 1000000;
    Scratch s;
    trace::TraceIndex index(s.dir);
    if (index.Open() != 0 || Fill(index, kLines) != 0) return state.SkipWithError("index not filled");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, kLines - 1);
    for (auto _ : state) {
        trace::Chain chain = index.Find(Bill(pick(random)));
        if (chain.lines.size() != 1 || chain.lines[0].receipts.size() != 2)
            return state.SkipWithError("wrong chain");
        benchmark::DoNotOptimize(chain);
    }
    state.counters["index_MiB"] = static_cast<double>(std::filesystem::file_size(s.dir + "/trace.db") +
                                                      std::filesystem::file_size(s.dir + "/trace.db-wal")) /
                                  1048576.0;
}

void BM_SizeOfADay(benchmark::State& state) {
    constexpr int kLinesADay = 50000;
    for (auto _ : state) {
        Scratch s;
        {
            trace::TraceIndex index(s.dir);
            if (index.Open() != 0 || Fill(index, kLinesADay * static_cast<int>(state.range(0))) != 0)
                return state.SkipWithError("index not filled");
        }  // closing checkpoints the WAL into the file
        double bytes = static_cast<double>(std::filesystem::file_size(s.dir + "/trace.db"));
        state.counters["MiB"] = bytes / 1048576.0;
        state.counters["year_GiB"] = bytes / static_cast<double>(state.range(0)) * 365 / 1073741824.0;
    }
}

}  // namespace

BENCHMARK(BM_SendPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BM_NoteSentBatch)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_NoteReceiptsBatch)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FindByKeyInAMillionLines)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SizeOfADay)->Arg(1)->Arg(10)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

BENCHMARK_MAIN();
