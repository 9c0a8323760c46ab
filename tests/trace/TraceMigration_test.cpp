// An index written by an earlier release (tables of version 1 or 2) is taken to the current tables
// when opened, and then answers as an index that noted the same lines and receipts itself; what it
// held comes back exactly, texts the index keeps in a shorter form included.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "support/TempHome.h"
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

    for (int version : {1, 2}) {
        TempHome home;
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
