// Puts and gets per second of the transport (ExpSendData, ExpReceiveData and its commit over the MQ
// stand-in) against SQLite doing the plain work they come down to, each its own durable transaction,
// in a database beside the queue manager's, in the same run.
//
// Build stationctl, mqstandin and mqstandin_command first: the benchmark makes a demo home with them.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <string>

#include "BenchHome.h"
#include "PlainSqlite.h"
#include "upload/PassServices.h"

namespace {

const std::string kMessage(1024, 'm');

using Sqlite = bench::PlainSqlite;

// A message put and taken again through the transport: put, get under syncpoint, commit.
void BM_TransportPutGet(benchmark::State& state) {
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    upload::PassServices services(home.station, platform::DefaultClock());
    transport::Transport& t = services.Transport();
    std::string got;
    for (auto _ : state) {
        if (t.ExpSendData(kMessage, "ENT201") != 0) return state.SkipWithError("ExpSendData failed");
        if (t.ExpReceiveData(got, 4 << 20, "ENT201", 1) != 0 || got.size() != kMessage.size())
            return state.SkipWithError("ExpReceiveData failed");
        if (t.ExpCommitReceive() != 0) return state.SkipWithError("ExpCommitReceive failed");
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["peak_MiB"] = bench::PeakMemoryMiB();
}

// The same as plain SQLite: one durable insert, then one durable delete, WAL and synchronous=FULL as
// the stand-in's queue manager uses them.
void BM_SqliteInsertDelete(benchmark::State& state) {
    bench::BenchHome home;
    if (!home.Ready()) return state.SkipWithError(("no demo home: " + home.Error()).c_str());
    Sqlite sql;
    void* db = nullptr;
    if (!sql.Ok() || sql.open((home.Dir() + "mqdata/baseline.db").c_str(), &db, 0x02 | 0x04, nullptr) != 0)
        return state.SkipWithError("SQLite not available");
    sql.exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE m (id INTEGER PRIMARY KEY, b BLOB)",
        nullptr, nullptr, nullptr);
    const std::string insert =
        "INSERT INTO m (id, b) VALUES (1, zeroblob(" + std::to_string(kMessage.size()) + "))";
    for (auto _ : state) {
        if (sql.exec(db, insert.c_str(), nullptr, nullptr, nullptr) != 0 ||
            sql.exec(db, "DELETE FROM m WHERE id = 1", nullptr, nullptr, nullptr) != 0)
            return state.SkipWithError("SQLite failed");
    }
    sql.close(db);
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_TransportPutGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SqliteInsertDelete)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
