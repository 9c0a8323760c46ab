#pragma once
// The send-pass benchmarks' loop: each iteration drops `files` fresh manifests of `lines` lines into the
// bench home's upload directory (timing paused) and runs one send pass over them.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/upload/SampleLines.h"
#include "BenchHome.h"
#include "platform/FileSystem.h"
#include "upload/PassServices.h"
#include "upload/SendPass.h"

namespace bench {

// Runs the rounds; false (the benchmark marked as failed) when not every line went out. The files of
// round R are named R<R>F<f>.mft.
inline bool SendRounds(benchmark::State& state, BenchHome& home, upload::PassServices& services, int files,
                       int lines) {
    std::string content;
    for (int l = 0; l < lines; ++l) content += sample::MftLine(1) + "\r\n";
    int round = 0;
    upload::SendSummary summary;
    for (auto _ : state) {
        state.PauseTiming();
        for (int f = 0; f < files; ++f)
            platform::WriteWholeFile(
                home.Dir() + "upload/R" + std::to_string(round) + "F" + std::to_string(f) + ".mft", content);
        ++round;
        state.ResumeTiming();
        upload::SendPass(home.station, home.station.Settings, services.Send(), &summary);
    }
    if (summary.messagesSent != round * files * lines) {
        state.SkipWithError(("lines not sent: " + std::to_string(summary.messagesSent)).c_str());
        return false;
    }
    state.SetItemsProcessed(summary.messagesSent);
    return true;
}

}  // namespace bench
