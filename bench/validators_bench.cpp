// Validator throughput on valid lines of each type, beside a baseline that only splits the same
// buffer into lines. Logging is off: what is measured is the checking, not the disk.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/upload/SampleLines.h"
#include "upload/FlatLines.h"
#include "upload/MessageTypes.h"

namespace {

constexpr std::size_t kFileBytes = 4u << 20;

// A flat file of about 4 MiB made of copies of one line, CR LF ended.
std::string FileOf(const std::string& line) {
    // Whole lines are added until the size reaches 4,194,304 bytes, so the buffer ends on a
    // complete line and runs over by less than one line with its CR LF.
    std::string file;
    while (file.size() < kFileBytes) file += line + "\r\n";
    return file;
}

// All four buffers are built on the first call and then kept, so building them stays outside the
// timed loops and both benchmarks read the same bytes. A key other than mft, ent or trn gets the
// cop buffer.
const std::string& FileOfType(const std::string& key) {
    static const std::string mft = FileOf(sample::MftLine(100));
    static const std::string ent = FileOf(sample::EntLine(true, 50));
    static const std::string trn = FileOf(sample::TrnLine(100));
    static const std::string cop = FileOf(sample::CopLine(100));
    return key == "mft" ? mft : key == "ent" ? ent : key == "trn" ? trn : cop;
}

void SplitLines(benchmark::State& state, const std::string& key) {
    const std::string& file = FileOfType(key);
    for (auto _ : state) {
        upload::FlatLines lines(file);
        std::string_view text;
        std::size_t total = 0;
        while (lines.Next(text)) total += text.size();
        // Without this use of the total the compiler could drop the summing as having no effect.
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

void Validate(benchmark::State& state, const std::string& key) {
    const std::string& file = FileOfType(key);
    const upload::MessageType* type = upload::FindMessageType(key);
    upload::CheckContext ctx{"bench", false};
    std::string errText;
    for (auto _ : state) {
        upload::FlatLines lines(file);
        std::string_view text;
        // Counts refused lines, not result codes: the comparison is evaluated before the addition,
        // so a result of -2 adds 1.
        int refused = 0;
        while (lines.Next(text)) refused += type->check(ctx, text, errText) != 0;
        if (refused) state.SkipWithError("a sample line was refused");
        benchmark::DoNotOptimize(refused);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * file.size()));
}

}  // namespace

// The numbers in the names are labels only; the line sizes are set in FileOfType, so a change
// there needs the matching name changed here.
BENCHMARK_CAPTURE(SplitLines, mft_100_lists, std::string("mft"));
BENCHMARK_CAPTURE(Validate, mft_100_lists, std::string("mft"));
BENCHMARK_CAPTURE(SplitLines, ent_long_50_lists, std::string("ent"));
BENCHMARK_CAPTURE(Validate, ent_long_50_lists, std::string("ent"));
BENCHMARK_CAPTURE(SplitLines, trn_100_lists, std::string("trn"));
BENCHMARK_CAPTURE(Validate, trn_100_lists, std::string("trn"));
BENCHMARK_CAPTURE(SplitLines, cop_100_records, std::string("cop"));
BENCHMARK_CAPTURE(Validate, cop_100_records, std::string("cop"));

BENCHMARK_MAIN();
