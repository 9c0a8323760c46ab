#pragma once
// The receive-pass benchmarks' loop: each iteration puts `receipts` copies of one signed receipt on the
// incoming queue (timing paused) and runs one receive pass over them.
#include <benchmark/benchmark.h>

#include <string>

#include "BenchHome.h"
#include "SignedReceipt.h"
#include "download/DownloadReceipts.h"
#include "platform/StringFormat.h"
#include "upload/PassServices.h"

namespace bench {

// Runs the rounds and returns the receipts stored, or -1 (the benchmark marked as failed) when the
// receipt could not be signed or not every receipt was stored. With `unitOf` above 0 the receipts are
// put in units of that many, which is quicker to set up; the pass reads them the same. With `alternate`
// every second receipt is an ENT301, as the data centre answers each line with both: every receipt then
// finishes the file of the one before it.
inline int ReceiveRounds(benchmark::State& state, BenchHome& home, upload::PassServices& services,
                         int receipts, int unitOf = 0, bool alternate = false) {
    // Every receipt is one of its own: the pass quarantines a second copy of signed bytes it stored
    // before as a replay, which would measure the quarantine instead.
    ReceiptSigner signer(home);
    int made = 0, rounds = 0;
    download::ReceiveServices receive{services.Transport(), services.Clock(), {}};
    int stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // the incoming queue is where the ENT201 profile points
        for (int i = 0; i < receipts; ++i) {
            std::string receipt =
                signer.Sign(Format("B%08d.ENT", made++), alternate && i % 2 == 1 ? "ENT301" : "ENT201");
            if (receipt.empty()) break;
            if (unitOf <= 0) {
                services.Transport().ExpSendData(receipt, "ENT201");
                continue;
            }
            services.Transport().ExpSendDataInUnit(receipt, "ENT201");
            if (i % unitOf == unitOf - 1) services.Transport().ExpCommit();
        }
        if (unitOf > 0) services.Transport().ExpCommit();
        services.Transport().ExpFreeTransport();
        state.ResumeTiming();
        if (made != ++rounds * receipts) {
            state.SkipWithError("the data centre's key did not sign");
            return -1;
        }
        download::ReceiveSummary summary;
        download::DownloadReceipts(home.station, home.station.Settings, receive, &summary);
        stored += summary.stored;
    }
    if (stored != static_cast<int>(state.iterations()) * receipts) {
        state.SkipWithError("receipts not stored");
        return -1;
    }
    state.SetItemsProcessed(stored);
    return stored;
}

}  // namespace bench
