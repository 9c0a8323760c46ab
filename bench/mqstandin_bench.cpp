// A put and get through the MQ stand-in against SQLite on the same disk in the same run: an empty write
// transaction, and the plain insert and delete that a put and a get come down to. Every put and get is
// one durable transaction, so the disk's flush dominates; the ratio shows what the stand-in adds.
// The same for units of work: 100 puts under syncpoint and a commit, then 100 gets under syncpoint and
// a commit, against 100 plain inserts and then 100 deletes, each hundred in one durable transaction;
// and what a sending pass does alone: 100 puts under syncpoint and a commit onto a queue that grows,
// against 100 plain inserts in one durable transaction into a table that grows. And units of many:
// N puts under syncpoint and one commit (with the memory the process grew by while the unit was open)
// against N plain inserts in one transaction, and N gets under syncpoint and one commit off a queue
// of N, at two sizes, so that a cost growing faster than the unit shows in its rate.
//
// Needs libmqstandin.so and bin/mqbin/ beside this program (build the mqstandin and mqstandin_command
// targets first).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "PlainSqlite.h"
#include "mqstandin/MqApi.h"
#include "platform/Process.h"
#include "platform/ProgramPath.h"

namespace {

using Sqlite = bench::PlainSqlite;

struct Mq {
    void* lib = nullptr;
    MQCONN_FN conn = nullptr;
    MQDISC_FN disc = nullptr;
    MQOPEN_FN open = nullptr;
    MQPUT_FN put = nullptr;
    MQGET_FN get = nullptr;
    MQCMIT_FN cmit = nullptr;
    Mq() {
        lib = ::dlopen((platform::ProgramDirectory() + "libmqstandin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return;
        conn = reinterpret_cast<MQCONN_FN>(::dlsym(lib, "MQCONN"));
        disc = reinterpret_cast<MQDISC_FN>(::dlsym(lib, "MQDISC"));
        open = reinterpret_cast<MQOPEN_FN>(::dlsym(lib, "MQOPEN"));
        put = reinterpret_cast<MQPUT_FN>(::dlsym(lib, "MQPUT"));
        get = reinterpret_cast<MQGET_FN>(::dlsym(lib, "MQGET"));
        cmit = reinterpret_cast<MQCMIT_FN>(::dlsym(lib, "MQCMIT"));
    }
    bool Ok() const { return conn && disc && open && put && get && cmit; }
};

// A temporary data directory beside the others of /tmp, i.e. on the same disk for both sides.
struct Scratch {
    std::string dir;
    Scratch() {
        std::string t = (std::filesystem::temp_directory_path() / "mqstandin-bench-XXXXXX").string();
        dir = ::mkdtemp(t.data()) ? t : "";
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
};

constexpr int kOpenReadWriteCreate = 0x02 | 0x04;
const std::string kMessage(1024, 'm');

// The baseline's database: one table of blobs in WAL mode with synchronous FULL, as the stand-in's
// store is kept; nullptr (the benchmark marked as failed) when SQLite is not there.
void* OpenBaseline(benchmark::State& state, Sqlite& sql, const Scratch& scratch) {
    void* db = nullptr;
    if (!sql.Ok() ||
        sql.open((scratch.dir + "/baseline.db").c_str(), &db, kOpenReadWriteCreate, nullptr) != 0) {
        state.SkipWithError("SQLite not available");
        return nullptr;
    }
    sql.exec(
        db,
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; CREATE TABLE t (id INTEGER PRIMARY KEY, b BLOB)",
        nullptr, nullptr, nullptr);
    return db;
}

void BM_SqliteEmptyWriteTransaction(benchmark::State& state) {
    Sqlite sql;
    Scratch scratch;
    void* db = OpenBaseline(state, sql, scratch);
    if (!db) return;
    for (auto _ : state) sql.exec(db, "BEGIN IMMEDIATE; COMMIT", nullptr, nullptr, nullptr);
    sql.close(db);
}
BENCHMARK(BM_SqliteEmptyWriteTransaction)->UseRealTime();

void BM_SqliteInsertThenDelete(benchmark::State& state) {
    Sqlite sql;
    Scratch scratch;
    void* db = OpenBaseline(state, sql, scratch);
    if (!db) return;
    for (auto _ : state) {
        sql.exec(db, "BEGIN IMMEDIATE; INSERT INTO t (b) VALUES (zeroblob(1024)); COMMIT", nullptr, nullptr,
                 nullptr);
        sql.exec(db, "BEGIN IMMEDIATE; DELETE FROM t WHERE id = (SELECT MIN(id) FROM t); COMMIT", nullptr,
                 nullptr, nullptr);
    }
    sql.close(db);
}
BENCHMARK(BM_SqliteInsertThenDelete)->UseRealTime();

// Makes QMBENCH with the local queue QLBENCH in the scratch directory and connects to it; false when
// that fails.
bool Connected(const Mq& mq, const Scratch& scratch, MQHCONN& h, MQHOBJ& out, MQHOBJ& in) {
    ::setenv("MQSTANDIN_DATA", scratch.dir.c_str(), 1);
    // A fixed MQSC text of our own through the stand-in's commands.
    platform::ProcessSpec spec;
    spec.argv = {
        "/bin/sh", "-c",
        "crtmqm QMBENCH && strmqm QMBENCH && echo \"def ql('QLBENCH') MAXDEPTH(999999999)\" | runmqsc "
        "QMBENCH"};
    spec.environment = {{"PATH", platform::ProgramDirectory() + "mqbin:/usr/bin:/bin"},
                        {"MQSTANDIN_DATA", scratch.dir}};
    int exitCode = -1;
    if (platform::RunAndWait(spec, 60000, exitCode) != 0 || exitCode != 0) return false;
    char name[MQ_Q_MGR_NAME_LENGTH] = "QMBENCH";
    MQLONG cc, rc;
    mq.conn(name, &h, &cc, &rc);
    if (cc != MQCC_OK) return false;
    MQOD od = {MQOD_DEFAULT};
    std::strcpy(od.ObjectName, "QLBENCH");
    mq.open(h, &od, MQOO_OUTPUT, &out, &cc, &rc);
    mq.open(h, &od, MQOO_INPUT_AS_Q_DEF, &in, &cc, &rc);
    return cc == MQCC_OK;
}

// One put of kMessage and one get of it, with the given options; false when MQ refused.
bool PutOne(Mq& mq, MQHCONN h, MQHOBJ out, MQLONG options) {
    MQMD md = {MQMD_DEFAULT};
    MQPMO pmo = {MQPMO_DEFAULT};
    pmo.Options = options;
    MQLONG cc, rc;
    mq.put(h, out, &md, &pmo, static_cast<MQLONG>(kMessage.size()), const_cast<char*>(kMessage.data()), &cc,
           &rc);
    return cc == MQCC_OK;
}
bool GetOne(Mq& mq, MQHCONN h, MQHOBJ in, std::string& buffer, MQLONG options) {
    MQMD md = {MQMD_DEFAULT};
    MQGMO gmo = {MQGMO_DEFAULT};
    gmo.Options = options;
    MQLONG cc, rc, length = 0;
    mq.get(h, in, &md, &gmo, static_cast<MQLONG>(buffer.size()), buffer.data(), &length, &cc, &rc);
    return cc == MQCC_OK && length == static_cast<MQLONG>(kMessage.size());
}

// A connection to QMBENCH in a scratch directory of its own, with QLBENCH open both ways.
struct Session {
    Mq mq;
    Scratch scratch;
    MQHCONN h = 0;
    MQHOBJ out = 0, in = 0;
    bool connected = false;

    // False, and the benchmark marked as failed, when the stand-in or its commands are not there.
    bool Open(benchmark::State& state) {
        if (!mq.Ok()) {
            state.SkipWithError("libmqstandin.so not found beside the program");
            return false;
        }
        if (!(connected = Connected(mq, scratch, h, out, in))) {
            state.SkipWithError("could not make the queue manager (is bin/mqbin/ built?)");
            return false;
        }
        return true;
    }
    ~Session() {
        MQLONG cc, rc;
        if (connected) mq.disc(&h, &cc, &rc);
        ::unsetenv("MQSTANDIN_DATA");
    }
};

void BM_StandinPutThenGet(benchmark::State& state) {
    Session s;
    if (!s.Open(state)) return;
    std::string buffer(4096, '\0');
    for (auto _ : state) {
        if (!PutOne(s.mq, s.h, s.out, MQPMO_NONE)) return state.SkipWithError("MQPUT failed");
        if (!GetOne(s.mq, s.h, s.in, buffer, MQGMO_NONE)) return state.SkipWithError("MQGET failed");
    }
}
BENCHMARK(BM_StandinPutThenGet)->UseRealTime();

constexpr int kUnit = 100;

// kUnit plain inserts of a 1 KiB blob in one durable transaction.
std::string HundredInserts() {
    std::string inserts = "BEGIN IMMEDIATE;";
    for (int i = 0; i < kUnit; ++i) inserts += "INSERT INTO t (b) VALUES (zeroblob(1024));";
    return inserts + "COMMIT";
}

// kUnit puts under syncpoint and the commit; false (the benchmark marked as failed) when MQ refused.
bool PutsCommitted(benchmark::State& state, Session& s) {
    for (int i = 0; i < kUnit; ++i)
        if (!PutOne(s.mq, s.h, s.out, MQPMO_SYNCPOINT)) {
            state.SkipWithError("MQPUT failed");
            return false;
        }
    MQLONG cc, rc;
    s.mq.cmit(s.h, &cc, &rc);
    if (cc != MQCC_OK) state.SkipWithError("MQCMIT of the puts failed");
    return cc == MQCC_OK;
}

void BM_SqliteHundredInsertsThenHundredDeletes(benchmark::State& state) {
    Sqlite sql;
    Scratch scratch;
    void* db = OpenBaseline(state, sql, scratch);
    if (!db) return;
    const std::string inserts = HundredInserts();
    std::string deletes = "BEGIN IMMEDIATE;";
    for (int i = 0; i < kUnit; ++i) deletes += "DELETE FROM t WHERE id = (SELECT MIN(id) FROM t);";
    deletes += "COMMIT";
    for (auto _ : state) {
        sql.exec(db, inserts.c_str(), nullptr, nullptr, nullptr);
        sql.exec(db, deletes.c_str(), nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * kUnit);
    sql.close(db);
}
BENCHMARK(BM_SqliteHundredInsertsThenHundredDeletes)->UseRealTime();

void BM_StandinUnitOfHundredPutsThenOfHundredGets(benchmark::State& state) {
    Session s;
    if (!s.Open(state)) return;
    MQLONG cc, rc;
    std::string buffer(4096, '\0');
    for (auto _ : state) {
        if (!PutsCommitted(state, s)) return;
        for (int i = 0; i < kUnit; ++i)
            if (!GetOne(s.mq, s.h, s.in, buffer, MQGMO_SYNCPOINT)) return state.SkipWithError("MQGET failed");
        s.mq.cmit(s.h, &cc, &rc);
        if (cc != MQCC_OK) return state.SkipWithError("MQCMIT of the gets failed");
    }
    state.SetItemsProcessed(state.iterations() * kUnit);
}
BENCHMARK(BM_StandinUnitOfHundredPutsThenOfHundredGets)->UseRealTime();

void BM_SqliteHundredInserts(benchmark::State& state) {
    Sqlite sql;
    Scratch scratch;
    void* db = OpenBaseline(state, sql, scratch);
    if (!db) return;
    const std::string inserts = HundredInserts();
    for (auto _ : state) sql.exec(db, inserts.c_str(), nullptr, nullptr, nullptr);
    state.SetItemsProcessed(state.iterations() * kUnit);
    sql.close(db);
}
BENCHMARK(BM_SqliteHundredInserts)->UseRealTime();

void BM_StandinUnitOfHundredPuts(benchmark::State& state) {
    Session s;
    if (!s.Open(state)) return;
    for (auto _ : state)
        if (!PutsCommitted(state, s)) return;
    state.SetItemsProcessed(state.iterations() * kUnit);
}
BENCHMARK(BM_StandinUnitOfHundredPuts)->UseRealTime();

// The process's resident memory now, in MiB (0 where /proc is not there).
double ResidentMiB() {
    long pages = 0, resident = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return static_cast<double>(resident) * 4096 / (1024 * 1024);
}

void BM_SqliteManyInserts(benchmark::State& state) {
    Sqlite sql;
    Scratch scratch;
    void* db = OpenBaseline(state, sql, scratch);
    if (!db) return;
    for (auto _ : state) {
        sql.exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (std::int64_t i = 0; i < state.range(0); ++i)
            sql.exec(db, "INSERT INTO t (b) VALUES (zeroblob(1024))", nullptr, nullptr, nullptr);
        sql.exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    sql.close(db);
}
BENCHMARK(BM_SqliteManyInserts)
    ->Arg(50000)
    ->Arg(500000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_StandinUnitOfManyPuts(benchmark::State& state) {
    Session s;
    if (!s.Open(state)) return;
    MQLONG cc, rc;
    double grown = 0;
    for (auto _ : state) {
        const double before = ResidentMiB();
        for (std::int64_t i = 0; i < state.range(0); ++i)
            if (!PutOne(s.mq, s.h, s.out, MQPMO_SYNCPOINT)) return state.SkipWithError("MQPUT failed");
        grown = std::max(grown, ResidentMiB() - before);
        s.mq.cmit(s.h, &cc, &rc);
        if (cc != MQCC_OK) return state.SkipWithError("MQCMIT of the puts failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["unit_MiB"] = grown;
}
BENCHMARK(BM_StandinUnitOfManyPuts)
    ->Arg(50000)
    ->Arg(500000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_StandinUnitOfManyGets(benchmark::State& state) {
    Session s;
    if (!s.Open(state)) return;
    MQLONG cc, rc;
    std::string buffer(4096, '\0');
    for (auto _ : state) {
        state.PauseTiming();
        for (std::int64_t i = 0; i < state.range(0); ++i) {
            if (!PutOne(s.mq, s.h, s.out, MQPMO_SYNCPOINT)) return state.SkipWithError("MQPUT failed");
            if ((i + 1) % 10000 == 0) s.mq.cmit(s.h, &cc, &rc);
        }
        s.mq.cmit(s.h, &cc, &rc);
        state.ResumeTiming();
        for (std::int64_t i = 0; i < state.range(0); ++i)
            if (!GetOne(s.mq, s.h, s.in, buffer, MQGMO_SYNCPOINT)) return state.SkipWithError("MQGET failed");
        s.mq.cmit(s.h, &cc, &rc);
        if (cc != MQCC_OK) return state.SkipWithError("MQCMIT of the gets failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StandinUnitOfManyGets)
    ->Arg(50000)
    ->Arg(500000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
