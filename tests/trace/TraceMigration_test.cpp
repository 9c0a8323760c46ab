// An index written by an earlier release (tables of version 1, 2 or 3) is taken to the current tables
// when opened, and then answers as an index that noted the same lines and receipts itself; what it
// held comes back exactly, texts the index keeps in a shorter form included.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "support/TempHome.h"
#include "trace/StoredForms.h"
#include "trace/TraceIndex.h"

namespace {

using testing_support::TempHome;

// The tables as releases of version 1 and 2 made them.
constexpr const char* kVersion1 =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE sent(id INTEGER PRIMARY KEY, file TEXT NOT NULL, line INTEGER NOT NULL,"
    " family TEXT NOT NULL, code TEXT NOT NULL, key1 TEXT NOT NULL, key2 TEXT NOT NULL,"
    " msgid TEXT NOT NULL, put_time TEXT NOT NULL);"
    "CREATE INDEX sent_key1 ON sent(key1);"
    "CREATE INDEX sent_key2 ON sent(key2);"
    "CREATE INDEX sent_file ON sent(file COLLATE NOCASE);"
    "CREATE INDEX sent_put ON sent(put_time);"
    "CREATE TABLE receipt(id INTEGER PRIMARY KEY, family TEXT NOT NULL, kind TEXT NOT NULL,"
    " key1 TEXT NOT NULL, key2 TEXT NOT NULL, time TEXT NOT NULL, file TEXT NOT NULL,"
    " line INTEGER NOT NULL, delivered TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX receipt_keys ON receipt(family, key1, key2);"
    "CREATE INDEX receipt_key2 ON receipt(key2);"
    "CREATE INDEX receipt_file ON receipt(file, delivered);"
    "PRAGMA user_version=1;";
constexpr const char* kVersion2 =
    "CREATE INDEX receipt_key1 ON receipt(key1);"
    "DROP INDEX receipt_file;"
    "CREATE INDEX receipt_pending ON receipt(file) WHERE delivered='';"
    "PRAGMA user_version=2;";

// The tables as the release of version 3 made them (its step took those of version 2 along).
constexpr const char* kVersion3 =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE text(id INTEGER PRIMARY KEY, value TEXT NOT NULL UNIQUE);"
    "CREATE INDEX text_nocase ON text(value COLLATE NOCASE);"
    "CREATE TABLE keys(id INTEGER PRIMARY KEY, family INTEGER NOT NULL, key1 INTEGER NOT NULL,"
    " key2 TEXT NOT NULL, answered INTEGER NOT NULL DEFAULT 0);"
    "CREATE UNIQUE INDEX keys_key2 ON keys(key2, key1, family);"
    "CREATE INDEX keys_key1 ON keys(key1);"
    "CREATE INDEX keys_unanswered ON keys(answered) WHERE answered=0;"
    "CREATE TABLE sent(key INTEGER NOT NULL, n INTEGER NOT NULL, file INTEGER NOT NULL,"
    " line INTEGER NOT NULL, code INTEGER NOT NULL, msgid_head INTEGER, msgid, put NOT NULL,"
    " PRIMARY KEY(key, n)) WITHOUT ROWID;"
    "CREATE INDEX sent_file ON sent(file);"
    "CREATE TABLE receipt_file(id INTEGER PRIMARY KEY, file INTEGER NOT NULL, kind INTEGER NOT NULL,"
    " delivered INTEGER NOT NULL);"
    "CREATE INDEX receipt_file_name ON receipt_file(file, delivered, kind);"
    "CREATE TABLE receipt(key INTEGER NOT NULL, n INTEGER NOT NULL, collected INTEGER NOT NULL,"
    " line INTEGER NOT NULL, time NOT NULL, PRIMARY KEY(key, n)) WITHOUT ROWID;"
    "PRAGMA user_version=3;";

const std::string kMsgId = "414D5120514D486F73743035202020206448A1B200000042";

// Lines and receipts as they were noted, in order: two lines of one key (a file sent again), a line
// refused, one never answered, receipts of a line the index does not hold, one receipt not yet
// delivered, and texts that are not in their usual form.
const std::vector<trace::SentLine> kLines = {
    {"A.ENT", 1, "ENT", "ENT101", {"CA1057", "HAWB1"}, kMsgId, "2026/12/22-10:00:00"},
    {"A.ENT", 2, "ENT", "ENT101", {"CA1057", "HAWB2"}, "", "2026/12/22-10:00:00"},
    {"B.MFT", 1, "MFT", "MFT101", {"B2456", "MU5021"}, "414d5120", "2026/12/22-10:00:01"},
    {"C.TRN", 1, "TRN", "TRN101", {"CA1057", "T2605002"}, "ABC", "2026/02/30-08:00:00"},
    {"A.ENT", 1, "ENT", "ENT101", {"CA1057", "HAWB1"}, "414D5120", "2026/12/22-11:00:00"},
};
const std::vector<trace::Receipt> kReceipts = {
    {"ENT",
     "201",
     {"CA1057", "HAWB1"},
     "20261222100100",
     "PTRCV20261222100100.ENT",
     1,
     "download/PTRCV202612221001050001.ENT"},
    {"ENT", "301", {"CA1057", "HAWB1"}, "20261222110000", "PTAUD20261222110000.ENT", 1, ""},
    {"ENT",
     "201",
     {"CA1057", "HAWB2"},
     "2026122210010",
     "PTRCV20261222100100.ENT",
     2,
     "download/PTRCV202612221001050001.ENT"},
    {"MFT",
     "901",
     {"B2456", "MU5021"},
     "20261222100200",
     "CTRCV20261222100200.MFT",
     1,
     "download/CTRCV202612221002010002.MFT"},
    {"ENT", "901", {"CA1057", "HAWB9"}, "20261222100300", "CTRCV20261222100300.ENT", 1, ""},
};

std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

// An index file of `version` in `home` holding kLines and kReceipts as that version wrote them.
void WriteOldIndex(const TempHome& home, int version) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.File("trace.db").c_str(), &db), SQLITE_OK);
    std::string sql = std::string("PRAGMA journal_mode=WAL;") + kVersion1 + (version == 2 ? kVersion2 : "");
    for (const trace::SentLine& l : kLines)
        sql += "INSERT INTO sent(file, line, family, code, key1, key2, msgid, put_time) VALUES(" +
               Quoted(l.file) + "," + std::to_string(l.line) + "," + Quoted(l.family) + "," + Quoted(l.code) +
               "," + Quoted(l.keys.first) + "," + Quoted(l.keys.second) + "," + Quoted(l.msgId) + "," +
               Quoted(l.putTime) + ");";
    for (const trace::Receipt& r : kReceipts)
        sql += "INSERT INTO receipt(family, kind, key1, key2, time, file, line, delivered) VALUES(" +
               Quoted(r.family) + "," + Quoted(r.kind) + "," + Quoted(r.keys.first) + "," +
               Quoted(r.keys.second) + "," + Quoted(r.time) + "," + Quoted(r.file) + "," +
               std::to_string(r.line) + "," + Quoted(r.deliveredAs) + ");";
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Runs `sql` with `values` bound in turn (an int64, a text, a blob of bytes, or NULL) and gives the
// first column of its first row (0 when none).
struct Blob {
    std::string bytes;
};
using Value = std::variant<std::nullptr_t, std::int64_t, std::string, Blob>;
std::int64_t Row(sqlite3* db, const char* sql, const std::vector<Value>& values = {}) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    for (std::size_t i = 0; i < values.size(); ++i) {
        const int at = static_cast<int>(i) + 1;
        if (auto n = std::get_if<std::int64_t>(&values[i])) sqlite3_bind_int64(st, at, *n);
        if (auto t = std::get_if<std::string>(&values[i]))
            sqlite3_bind_text(st, at, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
        if (auto b = std::get_if<Blob>(&values[i]))
            sqlite3_bind_blob(st, at, b->bytes.data(), static_cast<int>(b->bytes.size()), SQLITE_TRANSIENT);
    }
    int rc = sqlite3_step(st);
    EXPECT_TRUE(rc == SQLITE_ROW || rc == SQLITE_DONE) << sqlite3_errmsg(db);
    std::int64_t first = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return first;
}

// An index file of version 3 in `home` holding kLines and kReceipts as that release stored them:
// texts once in `text`, key numbers once in `keys`, times as seconds since 2000 and MsgIds as bytes
// after a head of 16 kept in `text`, each falling back to its text.
void WriteVersion3Index(const TempHome& home) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.File("trace.db").c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, (std::string("PRAGMA journal_mode=WAL;") + kVersion3).c_str(), nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    auto text = [&](const std::string& value) -> std::int64_t {
        Row(db, "INSERT OR IGNORE INTO text(value) VALUES(?1)", {value});
        return Row(db, "SELECT id FROM text WHERE value=?1", {value});
    };
    auto key = [&](const std::string& family, const trace::Keys& keys, bool answered) {
        std::vector<Value> name = {text(family), text(keys.first), keys.second};
        Row(db, "INSERT OR IGNORE INTO keys(family, key1, key2) VALUES(?1, ?2, ?3)", name);
        std::int64_t id = Row(db, "SELECT id FROM keys WHERE family=?1 AND key1=?2 AND key2=?3", name);
        if (answered) Row(db, "UPDATE keys SET answered=1 WHERE id=?1", {id});
        return id;
    };
    for (const trace::SentLine& l : kLines) {
        std::int64_t k = key(l.family, l.keys, false);
        Value head = nullptr, msgid = nullptr;
        if (std::optional<std::string> bytes = trace::MessageIdBytes(l.msgId); bytes && bytes->size() > 16) {
            head = text(l.msgId.substr(0, 32));
            msgid = Blob{bytes->substr(16)};
        } else if (bytes) {
            msgid = Blob{*bytes};
        } else if (!l.msgId.empty()) {
            msgid = l.msgId;
        }
        std::optional<std::int64_t> put = trace::PutSeconds(l.putTime);
        Row(db,
            "INSERT INTO sent(key, n, file, line, code, msgid_head, msgid, put)"
            " VALUES(?1, (SELECT count(*) FROM sent WHERE key=?1), ?2, ?3, ?4, ?5, ?6, ?7)",
            {k, text(l.file), std::int64_t{l.line}, text(l.code), head, msgid,
             put ? Value(*put) : Value(l.putTime)});
    }
    for (const trace::Receipt& r : kReceipts) {
        std::int64_t k = key(r.family, r.keys, true);
        std::vector<Value> collection = {text(r.file), r.deliveredAs.empty() ? 0 : text(r.deliveredAs),
                                         text(r.kind)};
        std::int64_t c =
            Row(db, "SELECT id FROM receipt_file WHERE file=?1 AND delivered=?2 AND kind=?3", collection);
        if (c == 0) {
            Row(db, "INSERT INTO receipt_file(file, delivered, kind) VALUES(?1, ?2, ?3)", collection);
            c = sqlite3_last_insert_rowid(db);
        }
        std::optional<std::int64_t> time = trace::ReceiptSeconds(r.time);
        Row(db,
            "INSERT INTO receipt(key, n, collected, line, time)"
            " VALUES(?1, (SELECT count(*) FROM receipt WHERE key=?1), ?2, ?3, ?4)",
            {k, c, std::int64_t{r.line}, time ? Value(*time) : Value(r.time)});
    }
    sqlite3_close(db);
}

// Everything the index answers about the fixture.
struct Answers {
    std::vector<trace::Chain> chains;
    std::vector<trace::SentLine> missing;
    bool operator==(const Answers&) const = default;
};

Answers Ask(const trace::TraceIndex& index) {
    Answers a;
    for (const char* query : {"HAWB1", "HAWB2", "MU5021", "T2605002", "CA1057", "HAWB9", "a.ent", "B.MFT"})
        a.chains.push_back(index.Find(query));
    a.chains.push_back(index.Find("HAWB1", "2026/12/22"));
    a.missing = index.Missing("2026/12/23-00:00:00");
    return a;
}

TEST(TraceMigration, AnOldIndexAnswersAsANewOneThatNotedTheSame) {
    TempHome fresh;
    trace::TraceIndex noted(fresh.Path());
    ASSERT_EQ(noted.Open(), trace::kTraceOk);
    ASSERT_EQ(noted.NoteSent(kLines), trace::kTraceOk);
    ASSERT_EQ(noted.NoteReceipts(kReceipts), trace::kTraceOk);
    Answers expected = Ask(noted);

    // what came in is what comes out, in the order of put time, file and line
    trace::Chain one = noted.Find("HAWB1");
    ASSERT_EQ(one.lines.size(), 2u);
    EXPECT_EQ(one.lines[0].sent, kLines[0]);
    EXPECT_EQ(one.lines[1].sent, kLines[4]);
    EXPECT_EQ(one.lines[0].receipts, (std::vector<trace::Receipt>{kReceipts[0], kReceipts[1]}));
    EXPECT_EQ(one.lines[1].receipts, one.lines[0].receipts) << "lines of the same keys share their receipts";
    EXPECT_EQ(noted.Find("HAWB2").lines.at(0).receipts.at(0), kReceipts[2]) << "a time kept as its text";
    EXPECT_EQ(noted.Find("MU5021").lines.at(0).sent, kLines[2]) << "a MsgId kept as its text";
    ASSERT_EQ(expected.missing.size(), 1u);
    EXPECT_EQ(expected.missing[0], kLines[3]) << "a put time kept as its text";
    trace::Chain voyage = noted.Find("CA1057");
    EXPECT_EQ(voyage.lines.size(), 4u);
    EXPECT_EQ(voyage.unmatched, (std::vector<trace::Receipt>{kReceipts[4]}));

    for (int version : {1, 2, 3}) {
        TempHome home;
        if (version == 3)
            WriteVersion3Index(home);
        else
            WriteOldIndex(home, version);
        trace::TraceIndex index(home.Path());
        std::string problem;
        ASSERT_EQ(index.Open(&problem), trace::kTraceOk) << version;
        EXPECT_TRUE(problem.empty()) << problem;
        EXPECT_FALSE(index.WantsRebuild());
        EXPECT_EQ(Ask(index), expected) << "from version " << version;

        // a receipt not yet delivered when the index was taken forward still takes its delivery
        ASSERT_EQ(index.NoteDelivery("PTAUD20261222110000.ENT", "download/PTAUD202612221100070003.ENT"), 0);
        EXPECT_EQ(index.Find("HAWB1").lines.at(0).receipts.at(1).deliveredAs,
                  "download/PTAUD202612221100070003.ENT");
        // and the next batch is noted after what was there
        trace::SentLine again = kLines[1];
        again.putTime = "2026/12/22-12:00:00";
        ASSERT_EQ(index.NoteSent({again}), 0);
        trace::Chain two = index.Find("HAWB2");
        ASSERT_EQ(two.lines.size(), 2u);
        EXPECT_EQ(two.lines[1].sent, again);
    }
}

}  // namespace
