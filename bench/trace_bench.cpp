// The evidence index's cost and size. A send pass and a receive pass, each with the index against the
// same pass in a home whose index cannot be opened (trace.db a directory: every note is skipped at
// once), in the same run on the same disk; the index's whole part in a send pass and in a receive pass
// on an index holding a day; the index's own writes per batch of 100 lines and 100 receipts; a query by key
// with a million lines in the index; and the size of the index for 1 and 10 generated days of 50,000 lines
// with their receipts.
//
// `trace_bench --unanswered N DIR` notes N lines that no receipt answers into DIR/trace.db, for
// bench/run-trace-missing.sh to list with stationctl trace --missing.
//
// `trace_bench --days 365` instead generates that many days into one index (the year the index must
// hold in a few GiB) and reports its size, the time the generation took, and the time of a query by
// key, of a query by file and of the list of missing lines on it. It takes a while and some GiB below
// the temporary directory.
//
// Build stationctl, mqstandin and mqstandin_command first: the pass benchmarks make a demo home with them.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "BenchHome.h"
#include "ReceiveRounds.h"
#include "SendRounds.h"
#include "SignedReceipt.h"
#include "download/DownloadReceipts.h"
#include "trace/TraceIndex.h"
#include "upload/PassServices.h"

namespace {

constexpr int kLinesPerFile = 100;
constexpr int kFilesPerPass = 10;
constexpr int kReceiptsPerPass = 200;
constexpr int kBatch = 100;
constexpr int kLinesADay = 50000;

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

std::string Digits(long long value, int width) {
    char out[32];
    std::snprintf(out, sizeof out, "%0*lld", width, value);
    return out;
}

// Line n of the generated traffic: day n / 50,000 from 2026-01-01, 1,000 lines a flat file, a batch
// of 100 a second, 5,000 lines a voyage, one bill number each, and a MsgId of one queue manager.
struct Traffic {
    static std::string Day(int n) {
        std::tm t{};
        t.tm_year = 126;
        t.tm_mday = 1 + n / kLinesADay;
        t.tm_hour = 12;
        std::mktime(&t);  // normalizes the day of the year into month and day
        return Digits(t.tm_year + 1900, 4) + Digits(t.tm_mon + 1, 2) + Digits(t.tm_mday, 2);
    }
    // hh:mm:ss of line n within its day, and that a minute or an hour later
    static std::string Clock(int n, int later) {
        int s = 8 * 3600 + (n % kLinesADay) / kBatch + later;
        return Digits(s / 3600, 2) + Digits(s / 60 % 60, 2) + Digits(s % 60, 2);
    }
    static trace::SentLine Line(int n) {
        std::string day = Day(n), at = Clock(n, 0);
        return trace::SentLine{"ENT" + day + Digits(n / 1000 % 1000, 3) + ".ENT",
                               n % 1000 + 1,
                               "ENT",
                               "ENT101",
                               {"CA" + std::to_string(n / 5000), Bill(n)},
                               "414D5120514D486F7374303520202020" + Digits(6000000000000000 + n, 16),
                               day.substr(0, 4) + "/" + day.substr(4, 2) + "/" + day.substr(6, 2) + "-" +
                                   at.substr(0, 2) + ":" + at.substr(2, 2) + ":" + at.substr(4, 2)};
    }
    // the data centre answers 201 a minute after the put and 301 an hour after it; one line in a
    // hundred is refused with 901 alone, one in two hundred gets no answer at all
    static bool Refused(int n) { return n % 100 == 37; }
    static bool Unanswered(int n) { return n % 200 == 71; }
    static trace::Receipt Answer(int n, const std::string& kind) {
        std::string day = Day(n), at = Clock(n, kind == "301" ? 3600 : 60);
        std::string prefix = kind == "201" ? "PTRCV" : kind == "301" ? "PTAUD" : "CTRCV";
        // receipts are collected into one file a minute of each kind
        std::string file = prefix + day + at.substr(0, 4) + "00.ENT";
        return trace::Receipt{"ENT",    kind, {"CA" + std::to_string(n / 5000), Bill(n)},
                              day + at, file, (n % kLinesADay) / kBatch % 60 * kBatch + n % kBatch + 1,
                              ""};
    }
    static std::string DeliveredAs(const std::string& collected, int k) {
        return "download/" + collected.substr(0, collected.size() - 6) + Digits(k % 1000000, 6) + ".ENT";
    }
};

// Notes `lines` lines of the generated traffic as the passes do: the lines of each 1,000, then the
// 201s and 901s of those lines with the delivery of their files, and the 301s of the lines sent
// 10,000 before (an hour's lag: their keys are not the newest when they come).
int Fill(trace::TraceIndex& index, int lines, int chunk = 1000) {
    int delivered = 0;
    auto answer = [&](int from, int to, bool audited) {
        std::vector<trace::Receipt> receipts;
        for (int n = from; n < to; ++n) {
            if (Traffic::Unanswered(n)) continue;
            if (audited && !Traffic::Refused(n)) receipts.push_back(Traffic::Answer(n, "301"));
            if (!audited) receipts.push_back(Traffic::Answer(n, Traffic::Refused(n) ? "901" : "201"));
        }
        if (int e = index.NoteReceipts(receipts)) return e;
        std::vector<std::string> files;
        for (const trace::Receipt& r : receipts)
            if (std::find(files.begin(), files.end(), r.file) == files.end()) files.push_back(r.file);
        for (const std::string& f : files)
            if (int e = index.NoteDelivery(f, Traffic::DeliveredAs(f, ++delivered))) return e;
        return 0;
    };
    constexpr int kLag = 10000;
    for (int from = 0; from < lines; from += chunk) {
        int to = std::min(lines, from + chunk);
        std::vector<trace::SentLine> sent;
        for (int n = from; n < to; ++n) sent.push_back(Traffic::Line(n));
        if (int e = index.NoteSent(sent)) return e;
        if (int e = answer(from, to, false)) return e;
        if (from >= kLag)
            if (int e = answer(from - kLag, to - kLag, true)) return e;
    }
    for (int from = std::max(0, lines - kLag); from < lines; from += chunk)
        if (int e = answer(from, std::min(lines, from + chunk), true)) return e;
    return 0;
}

// The receipts line n's chain must show.
std::size_t ReceiptsOf(int n) {
    return Traffic::Unanswered(n) ? 0 : Traffic::Refused(n) ? 1 : 2;
}

double FileMiB(const std::string& path) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    return ec ? 0 : static_cast<double>(size) / 1048576.0;
}

// How many receipts the index at `path` holds as delivered (the bench's receipts carry no key numbers
// that a query could find them by).
int DeliveredReceipts(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    int count = -1;
    if (sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT count(*) FROM receipt r JOIN receipt_file c ON c.id=r.collected"
                           " WHERE c.delivered<>0",
                           -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        count = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return count;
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

// A receive pass of 200 receipts each, as receivepass_bench runs it, with and without the index.
void BM_ReceivePass(benchmark::State& state) {
    bool withIndex = state.range(0) == 1;
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    if (!withIndex) platform::CreateDirectory(home.Dir() + "trace.db");
    upload::PassServices services(home.station, platform::DefaultClock());
    int stored = bench::ReceiveRounds(state, home, services, kReceiptsPerPass);
    if (stored < 0) return;
    if (withIndex && DeliveredReceipts(home.Dir() + "trace.db") != stored)
        return state.SkipWithError("the index did not note the receipts and their delivery");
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
        for (int i = 0; i < kBatch; ++i) batch.push_back(Traffic::Line(n++));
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
        for (int i = 0; i < kBatch; ++i) batch.push_back(Traffic::Answer(n++, "201"));
        state.ResumeTiming();
        if (index.NoteReceipts(batch) != 0) return state.SkipWithError("not noted");
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// The index's whole part in a receive pass of two batches of 100 receipts, each delivered in one
// file, on an index holding a day: opening it, noting, closing it.
void BM_IndexWorkOfAReceivePass(benchmark::State& state) {
    Scratch s;
    {
        trace::TraceIndex index(s.dir);
        if (index.Open() != 0 || Fill(index, kLinesADay, 10000) != 0)
            return state.SkipWithError("index not filled");
    }
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<trace::Receipt>> batches(2);
        for (auto& batch : batches)
            for (int i = 0; i < kBatch; ++i) {
                batch.push_back(Traffic::Answer(n++ % kLinesADay, "201"));
                batch.back().file = "PTRCV20261222100" + Digits(n / kBatch % 1000, 3) + ".ENT";
            }
        state.ResumeTiming();
        trace::TraceIndex index(s.dir);
        if (index.Open() != 0) return state.SkipWithError("index not opened");
        for (const auto& batch : batches)
            if (index.NoteReceipts(batch) != 0 ||
                index.NoteDelivery(batch[0].file, Traffic::DeliveredAs(batch[0].file, n)) != 0)
                return state.SkipWithError("not noted");
    }
}

// The index's whole part in a send pass of 1,000 lines in batches of 100, on an index holding a day:
// opening it, noting the batches (each flushed, as the pass does), closing it. Its CPU time is what the
// pass pays for the index beside the flushes.
void BM_IndexWorkOfASendPass(benchmark::State& state) {
    Scratch s;
    {
        trace::TraceIndex index(s.dir);
        if (index.Open() != 0 || Fill(index, kLinesADay, 10000) != 0)
            return state.SkipWithError("index not filled");
    }
    constexpr int kPassLines = kFilesPerPass * kLinesPerFile;
    int n = kLinesADay;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::vector<trace::SentLine>> batches(kPassLines / kBatch);
        for (auto& batch : batches)
            for (int i = 0; i < kBatch; ++i) batch.push_back(Traffic::Line(n++));
        state.ResumeTiming();
        trace::TraceIndex index(s.dir);
        if (index.Open() != 0) return state.SkipWithError("index not opened");
        for (const auto& batch : batches)
            if (index.NoteSent(batch) != 0) return state.SkipWithError("not noted");
    }
    state.SetItemsProcessed(state.iterations() * kPassLines);
}

// Queries random bill numbers among the first `lines` lines, checking each chain; the mean and the
// slowest time in microseconds.
bool QueryByKey(const trace::TraceIndex& index, int lines, int queries, double& meanUs, double& maxUs) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, lines - 1);
    double total = 0;
    maxUs = 0;
    for (int q = 0; q < queries; ++q) {
        int n = pick(random);
        auto start = std::chrono::steady_clock::now();
        trace::Chain chain = index.Find(Bill(n));
        double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        if (chain.lines.size() != 1 || chain.lines[0].receipts.size() != ReceiptsOf(n)) return false;
        total += us;
        maxUs = std::max(maxUs, us);
    }
    meanUs = total / queries;
    return true;
}

void BM_FindByKeyInAMillionLines(benchmark::State& state) {
    constexpr int kLines = 1000000;
    Scratch s;
    trace::TraceIndex index(s.dir);
    if (index.Open() != 0 || Fill(index, kLines, 10000) != 0) return state.SkipWithError("index not filled");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, kLines - 1);
    for (auto _ : state) {
        int n = pick(random);
        trace::Chain chain = index.Find(Bill(n));
        if (chain.lines.size() != 1 || chain.lines[0].receipts.size() != ReceiptsOf(n))
            return state.SkipWithError("wrong chain");
        benchmark::DoNotOptimize(chain);
    }
    state.counters["index_MiB"] = FileMiB(s.dir + "/trace.db") + FileMiB(s.dir + "/trace.db-wal");
}

// `days` days of traffic in one index: its size once the WAL is checkpointed into it, and queries on it.
void BM_GeneratedDays(benchmark::State& state) {
    const int days = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Scratch s;
        trace::TraceIndex index(s.dir);
        auto start = std::chrono::steady_clock::now();
        if (index.Open() != 0 || Fill(index, kLinesADay * days) != 0)
            return state.SkipWithError("index not filled");
        state.counters["generate_s"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        sqlite3* db = nullptr;
        if (sqlite3_open(index.Path().c_str(), &db) == SQLITE_OK)
            sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        double db_MiB = FileMiB(index.Path()), wal_MiB = FileMiB(index.Path() + "-wal");
        state.counters["db_MiB"] = db_MiB;
        state.counters["wal_MiB"] = wal_MiB;
        state.counters["GiB"] = (db_MiB + wal_MiB) / 1024;
        state.counters["year_GiB"] = (db_MiB + wal_MiB) / 1024 / days * 365;
        double mean = 0, slowest = 0;
        if (!QueryByKey(index, kLinesADay * days, 2000, mean, slowest))
            return state.SkipWithError("wrong chain");
        state.counters["key_query_us"] = mean;
        state.counters["key_query_max_us"] = slowest;
        auto at = std::chrono::steady_clock::now();
        trace::Chain file = index.Find(Traffic::Line(kLinesADay * days / 2).file);
        state.counters["file_query_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count();
        at = std::chrono::steady_clock::now();
        std::vector<trace::SentLine> missing = index.Missing("2999/01/01-00:00:00");
        state.counters["missing_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - at).count();
        if (file.lines.size() != 1000 || missing.size() != static_cast<std::size_t>(kLinesADay * days / 200))
            return state.SkipWithError("wrong answer by file or of missing lines");
        state.ResumeTiming();
    }
}

// N lines put a day or more before now, none answered, in batches of 10,000 as a pass notes them.
int FillUnanswered(const char* dir, int lines) {
    trace::TraceIndex index(dir);
    if (index.Open() != 0) return 1;
    for (int from = 0; from < lines; from += 10000) {
        std::vector<trace::SentLine> batch;
        for (int n = from; n < std::min(lines, from + 10000); ++n) batch.push_back(Traffic::Line(n));
        if (index.NoteSent(batch) != 0) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            std::printf(
                "trace_bench [--days N] [benchmark options]\n"
                "  without --days: the passes with and without the index, the index's whole part in a send\n"
                "    pass (BM_IndexWorkOfASendPass) and in a receive pass, its writes per batch, a query in "
                "a\n"
                "    million lines and the size of 1 and 10 generated days; build stationctl, mqstandin and\n"
                "    mqstandin_command first (the pass benchmarks make a demo home with them)\n"
                "  --unanswered N DIR: N lines without receipts noted into DIR/trace.db\n"
                "  --days N: N generated days in one index, its size and the times of its queries\n"
                "  --benchmark_filter=REGEX picks benchmarks, e.g. 'IndexWork'; the options below are the\n"
                "  benchmark library's\n\n");
    if (argc == 4 && std::strcmp(argv[1], "--unanswered") == 0) {
        int lines = std::atoi(argv[2]);
        if (lines <= 0) {
            std::fprintf(stderr, "trace_bench: --unanswered needs a number of lines above 0\n");
            return 2;
        }
        return FillUnanswered(argv[3], lines);
    }
    int days = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--days") != 0) continue;
        days = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
        if (days <= 0) {
            std::fprintf(stderr, "trace_bench: --days needs a number of days above 0\n");
            return 2;
        }
        std::copy(argv + i + 2, argv + argc, argv + i);
        argc -= 2;
        break;
    }
    if (days > 0) {
        benchmark::RegisterBenchmark("BM_GeneratedDays", BM_GeneratedDays)
            ->Arg(days)
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->UseRealTime();
    } else {
        benchmark::RegisterBenchmark("BM_SendPass", BM_SendPass)
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(4)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_ReceivePass", BM_ReceivePass)
            ->Arg(0)
            ->Arg(1)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_IndexWorkOfAReceivePass", BM_IndexWorkOfAReceivePass)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_IndexWorkOfASendPass", BM_IndexWorkOfASendPass)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_NoteSentBatch", BM_NoteSentBatch)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_NoteReceiptsBatch", BM_NoteReceiptsBatch)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_FindByKeyInAMillionLines", BM_FindByKeyInAMillionLines)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark("BM_GeneratedDays", BM_GeneratedDays)
            ->Arg(1)
            ->Arg(10)
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->UseRealTime();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
