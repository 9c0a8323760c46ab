// The evidence index's file: its tables at the current version, a file it cannot use set aside for a
// new one, and deliveries and key matches as the queries rely on them.
#include "trace/TraceIndex.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <ctime>

#include "platform/FileSystem.h"
#include "support/TempHome.h"
#include "trace/ReceiptFacts.h"

namespace {

using testing_support::TempHome;

int Pragma(const std::string& path, const char* name, std::string* text = nullptr) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (std::string("PRAGMA ") + name).c_str(), -1, &st, nullptr);
    int value = -1;
    if (sqlite3_step(st) == SQLITE_ROW) {
        value = sqlite3_column_int(st, 0);
        // Copied here because SQLite's pointer dies with the statement, which is finalized below.
        if (text) *text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    // The statement must go first: sqlite3_close refuses a connection that still has one, and the
    // file would stay open.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return value;
}

// The first key is the same for each line made here, so tests tell lines apart by `key2`. The
// default put time is a real time shortly before the receipts of Answer.
trace::SentLine Line(std::string file, int n, std::string key2, std::string put = "2026/12/22-10:00:00") {
    return trace::SentLine{std::move(file), n, "ENT", "ENT101", {"CA1057", std::move(key2)}, "",
                           std::move(put)};
}

// Shares its first key with Line, so a receipt belongs to a line exactly when their second keys
// agree. Its time is one minute after Line's default put time.
trace::Receipt Answer(std::string kind, std::string key2, std::string file, int line) {
    return trace::Receipt{
        "ENT", std::move(kind), {"CA1057", std::move(key2)}, "20261222100100", std::move(file), line, ""};
}

TEST(TraceIndex, TablesAreMadeAtTheCurrentVersionInWalModeAndKeptOverAReopen) {
    TempHome home;
    {
        trace::TraceIndex index(home.Path());
        std::string problem;
        ASSERT_EQ(index.Open(&problem), trace::kTraceOk);
        EXPECT_TRUE(problem.empty()) << problem;
        ASSERT_EQ(index.NoteSent({Line("A.ENT", 1, "HAWB1")}), trace::kTraceOk);
    }
    std::string mode;
    // WAL mode is recorded in the database file itself, so a fresh connection reports the mode the
    // index left behind.
    Pragma(home.File("trace.db"), "journal_mode", &mode);
    EXPECT_EQ(mode, "wal");
    EXPECT_EQ(Pragma(home.File("trace.db"), "user_version"), trace::TraceIndex::kSchemaVersion);
    trace::TraceIndex again(home.Path());
    ASSERT_EQ(again.Open(), trace::kTraceOk);
    EXPECT_FALSE(again.WantsRebuild());
    EXPECT_EQ(again.Find("HAWB1").lines.size(), 1u);
}

// The receive pass knows a replayed message by these digests, over passes and over a rebuild, which
// cannot make them again from the receipt files.
TEST(TraceIndex, DigestsOfStoredMessagesAreKnownOverAReopenAndAClear) {
    TempHome home;
    // Raw 32-byte strings, not hex text; they differ in each byte, so knowing one can't be
    // mistaken for knowing the other.
    const std::string digest(32, '\x01'), other(32, '\x02');
    {
        trace::TraceIndex index(home.Path());
        ASSERT_EQ(index.Open(), trace::kTraceOk);
        EXPECT_FALSE(index.KnowsDigest(digest));
        // Receipts and the digests of their messages go in by one call. The call after it passes a
        // digest alone, which must be accepted although it is already stored.
        ASSERT_EQ(index.NoteReceipts({Answer("201", "HAWB1", "PTRCV20261222100100.ENT", 1)}, {digest}),
                  trace::kTraceOk);
        ASSERT_EQ(index.NoteReceipts({}, {digest}), trace::kTraceOk) << "noted twice is no error";
    }
    trace::TraceIndex again(home.Path());
    ASSERT_EQ(again.Open(), trace::kTraceOk);
    EXPECT_TRUE(again.KnowsDigest(digest));
    EXPECT_FALSE(again.KnowsDigest(other));
    ASSERT_EQ(again.Clear(), trace::kTraceOk);
    EXPECT_TRUE(again.KnowsDigest(digest));
    // The file in this home does hold the digest, so the false answer comes solely from Open not
    // having been called.
    EXPECT_FALSE(trace::TraceIndex(home.Path()).KnowsDigest(digest)) << "an index not open knows none";
}

// Either kind of unusable file leads to the same path: Open succeeds with a fresh file, reports
// where the old one went, and asks for a rebuild until Clear is called.
TEST(TraceIndex, AFileItCannotUseIsSetAsideAndANewOneWantsARebuild) {
    struct Case {
        const char* what;
        void (*spoil)(const std::string& path);
    };
    const Case cases[] = {
        {"not a database", [](const std::string& p) { platform::WriteWholeFile(p, std::string(4096, 'x')); }},
        {"a newer version",
         [](const std::string& p) {
             sqlite3* db = nullptr;
             sqlite3_open(p.c_str(), &db);
             // The file gets no tables, only a version number, so the version has to be enough for
             // it to be refused.
             sqlite3_exec(db, "PRAGMA user_version=99", nullptr, nullptr, nullptr);
             sqlite3_close(db);
         }},
    };
    for (const Case& c : cases) {
        TempHome home;
        c.spoil(home.File("trace.db"));
        trace::TraceIndex index(home.Path());
        std::string problem;
        // Success with a non-empty problem is a normal outcome here: a caller that looks only at
        // the return value would not learn that the old contents were set aside.
        ASSERT_EQ(index.Open(&problem), trace::kTraceOk) << c.what;
        EXPECT_NE(problem.find("trace.db.bad-"), std::string::npos) << c.what << ": " << problem;
        EXPECT_TRUE(index.WantsRebuild()) << c.what;
        EXPECT_EQ(index.NoteSent({Line("A.ENT", 1, "HAWB1")}), trace::kTraceOk) << "usable at once";
        // Clear marks the start of a rebuild, which is why the wish for one is gone after it
        // although lines were noted before.
        EXPECT_EQ(index.Clear(), trace::kTraceOk);
        EXPECT_FALSE(index.WantsRebuild()) << c.what;
        std::vector<platform::FileInfo> aside;
        platform::FindFiles(home.Path() + "/", "trace.db.bad-*", aside);
        // The pattern also matches a WAL kept beside the copy; dropping those leaves one entry for
        // each database set aside.
        std::erase_if(aside, [](const platform::FileInfo& f) { return f.name.ends_with("-wal"); });
        EXPECT_EQ(aside.size(), 1u) << c.what << ": the old file is kept for a look";
    }
}

// A file of a newer program whose last writes are still in its WAL: set aside, it keeps that WAL
// (without it the copy lacks them), and the new index does not take the old WAL's pages.
void NewerWithItsWal(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Closing the last connection normally copies the WAL into the database and deletes it. This
    // option prevents that, so the writes below stay in the WAL.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // WAL mode has to be switched on first, or the table and the version would go straight into
    // the main file. As it is, 99 can be read only when the WAL is found with its database.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; CREATE TABLE kept(x); INSERT INTO kept VALUES('last write');"
                 "PRAGMA user_version=99",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

TEST(TraceIndex, ASetAsideFileKeepsItsWalAndAFailedMoveOpensNothingAndDeletesNothing) {
    TempHome home;
    NewerWithItsWal(home.File("trace.db"));
    // Without a WAL on disk the rest of the test would prove nothing, so this is asserted first.
    ASSERT_TRUE(platform::FileExists(home.File("trace.db-wal")));
    {
        trace::TraceIndex index(home.Path());
        std::string problem;
        ASSERT_EQ(index.Open(&problem), trace::kTraceOk) << problem;
        EXPECT_EQ(index.Find("HAWB1").lines.size(), 0u);
    }
    std::vector<platform::FileInfo> aside;
    platform::FindFiles(home.Path() + "/", "trace.db.bad-*", aside);
    ASSERT_EQ(aside.size(), 2u) << "the copy and its WAL";
    // The order of the listing isn't relied on: the WAL's name is the database's name with a
    // suffix, so the shorter one is the database.
    std::string copy = home.File(aside[0].name.size() < aside[1].name.size() ? aside[0].name : aside[1].name);
    // SQLite looks for a WAL under the database's own name plus "-wal". Had the two been renamed
    // differently, the WAL would be ignored and 99 would not come back.
    EXPECT_EQ(Pragma(copy, "user_version"), 99) << "read with its WAL";

    // every name the move could take is taken: nothing is moved, removed or opened
    TempHome busy;
    NewerWithItsWal(busy.File("trace.db"));
    std::time_t now = std::time(nullptr);
    // The name of a set-aside file ends in the local time to the second, so one name is taken for
    // each of the next 60 seconds. Starting at 10:00:00, that covers stamps ending in 100000 to
    // 100059, and Open fails whichever second it runs in, as long as that is within the minute.
    for (std::time_t t = now; t < now + 60; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
        busy.Write(std::string("trace.db.bad-") + stamp, "taken");
    }
    trace::TraceIndex index(busy.Path());
    std::string problem;
    EXPECT_NE(index.Open(&problem), trace::kTraceOk);
    EXPECT_NE(problem.find("无法另存"), std::string::npos) << problem;
    EXPECT_TRUE(platform::FileExists(busy.File("trace.db-wal"))) << "the live WAL is not deleted";
    EXPECT_EQ(Pragma(busy.File("trace.db"), "user_version"), 99);
    // After a failed Open the object stays usable in the sense that calls return an error code;
    // nothing is written to the file that couldn't be moved.
    EXPECT_EQ(index.NoteSent({Line("A.ENT", 1, "HAWB1")}), trace::kTraceNotOpen);
}

TEST(TraceIndex, ReceiptsMatchTheirLineByBothKeysAndTakeTheDeliveryOfTheirOwnFile) {
    TempHome home;
    trace::TraceIndex index(home.Path());
    ASSERT_EQ(index.Open(), trace::kTraceOk);
    // The third line has an empty second key and never gets a receipt. It serves both the search
    // for an empty key and the list of missing lines.
    ASSERT_EQ(index.NoteSent({Line("A.ENT", 1, "HAWB1"), Line("A.ENT", 2, "HAWB2"), Line("B.ENT", 1, "")}),
              0);
    // the same minute's file collected, delivered, and collected again under the same name
    ASSERT_EQ(index.NoteReceipts({Answer("201", "HAWB1", "PTRCV20261222100100.ENT", 1)}), 0);
    // A delivery goes to the receipts noted under that collected name that have none yet. HAWB1
    // therefore takes the name ending in 0001, and the second delivery gives 0002 to HAWB2 without
    // overwriting the first.
    ASSERT_EQ(index.NoteDelivery("PTRCV20261222100100.ENT", "download/PTRCV202612221001050001.ENT"), 0);
    ASSERT_EQ(index.NoteReceipts({Answer("201", "HAWB2", "PTRCV20261222100100.ENT", 1),
                                  Answer("901", "HAWB9", "CTRCV20261222100100.ENT", 1)}),
              0);
    ASSERT_EQ(index.NoteDelivery("PTRCV20261222100100.ENT", "download/PTRCV202612221001580002.ENT"), 0);

    trace::Chain one = index.Find("HAWB1");
    ASSERT_EQ(one.lines.size(), 1u);
    ASSERT_EQ(one.lines[0].receipts.size(), 1u);
    EXPECT_EQ(one.lines[0].receipts[0].deliveredAs, "download/PTRCV202612221001050001.ENT");
    EXPECT_EQ(index.Find("HAWB2").lines[0].receipts[0].deliveredAs, "download/PTRCV202612221001580002.ENT");

    trace::Chain voyage = index.Find("CA1057");
    EXPECT_EQ(voyage.lines.size(), 3u) << "the voyage number is the first key of every line";
    ASSERT_EQ(voyage.unmatched.size(), 1u) << "a receipt of a line the index does not hold";
    EXPECT_EQ(voyage.unmatched[0].kind, "901");
    EXPECT_TRUE(index.Find("").Empty()) << "an empty key matches no empty key field";
    // The second argument narrows the search to a day. The line was put and answered on
    // 2026/12/22, so the next day finds neither.
    EXPECT_TRUE(index.Find("HAWB1", "2026/12/23").Empty());

    // A.ENT's two lines are answered, which leaves B.ENT, put at 10:00 and so before the 11:00
    // limit. The receipt for HAWB9 has no line and adds nothing here.
    std::vector<trace::SentLine> missing = index.Missing("2026/12/22-11:00:00");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].file, "B.ENT");
    EXPECT_TRUE(index.Missing("2026/12/22-09:00:00").empty()) << "put after the limit: still waiting";
}

// The list of missing lines comes from the index in its order, older first, without being gathered:
// only unanswered lines put before the limit, a put time kept as text compared as text and listed
// after the real ones, and the walk stops when the caller says so.
TEST(TraceIndex, MissingLinesComeOldestFirstThenByFileAndLine) {
    TempHome home;
    trace::TraceIndex index(home.Path());
    ASSERT_EQ(index.Open(), trace::kTraceOk);
    // Noted out of order on purpose, so the expected order can't come from insertion. F's seconds
    // are 60, which is no real time and is therefore kept as text.
    ASSERT_EQ(index.NoteSent({Line("B.ENT", 2, "HAWB1", "2026/12/22-10:00:00"),
                              Line("B.ENT", 1, "HAWB2", "2026/12/22-10:00:00"),
                              Line("A.ENT", 9, "HAWB3", "2026/12/22-10:00:00"),
                              Line("C.ENT", 1, "HAWB4", "2026/12/21-23:59:59"),
                              Line("D.ENT", 1, "HAWB5", "2026/12/22-10:00:00"),
                              Line("E.ENT", 1, "HAWB6", "2026/12/22-11:00:00"),
                              Line("F.ENT", 1, "HAWB7", "2026/12/22-10:00:60"),
                              Line("G.ENT", 1, "HAWB8", "2026/12/23-00:00:00")}),
              trace::kTraceOk);
    ASSERT_EQ(index.NoteReceipts({Answer("201", "HAWB5", "PTRCV20261222100100.ENT", 1)}), trace::kTraceOk);

    std::vector<std::string> order;
    ASSERT_EQ(index.EachMissing("2026/12/22-11:00:00",
                                [&](const trace::SentLine& l) {
                                    order.push_back(l.file + ":" + std::to_string(l.line) + " " + l.putTime);
                                    return true;
                                }),
              trace::kTraceOk);
    // C is a day older and leads. A and B share one put time, so file and then line number decide.
    // F's text sorts below the limit's text, so it counts as missing, but it comes after the real
    // times.
    const std::vector<std::string> expected = {"C.ENT:1 2026/12/21-23:59:59", "A.ENT:9 2026/12/22-10:00:00",
                                               "B.ENT:1 2026/12/22-10:00:00", "B.ENT:2 2026/12/22-10:00:00",
                                               "F.ENT:1 2026/12/22-10:00:60"};
    EXPECT_EQ(order, expected) << "answered D, E put at the limit and G after it are not missing";

    int seen = 0;
    // The callback returns true for the first line (1 < 2) and false for the second, so three of
    // the five missing lines are never visited. Stopping early is still a success, unlike a limit
    // that is no time, which is refused as misuse.
    EXPECT_EQ(index.EachMissing("2026/12/22-11:00:00", [&](const trace::SentLine&) { return ++seen < 2; }),
              trace::kTraceOk);
    EXPECT_EQ(seen, 2) << "the walk ends when the caller says so";
    EXPECT_EQ(index.EachMissing("yesterday", [](const trace::SentLine&) { return true; }), SQLITE_MISUSE);
}

// Where all else is equal, the rows of one key come back in the order they were noted: within a
// batch and over batches, on both sides.
TEST(TraceIndex, RowsOfOneKeyKeepTheOrderTheyWereNotedIn) {
    TempHome home;
    trace::TraceIndex index(home.Path());
    ASSERT_EQ(index.Open(), trace::kTraceOk);
    // These lines are equal in everything but the message id, so nothing except the order of
    // noting can decide how they come back. The numbers 3, 1, 2, 5, 4 are sorted in neither
    // direction, which would expose an ordering by id.
    auto line = [](int k) {
        trace::SentLine l = Line("A.ENT", 1, "HAWB1");
        l.msgId = trace::MessageIdText(std::string(24, static_cast<char>(k)));
        return l;
    };
    auto answer = [](int k) {
        trace::Receipt r = Answer("201", "HAWB1", "PTRCV20261222100100.ENT", 1);
        // Set directly rather than through NoteDelivery, as the one field that tells these
        // receipts apart.
        r.deliveredAs = "download/" + std::to_string(k);
        return r;
    };
    ASSERT_EQ(index.NoteSent({line(3), line(1), line(2)}), 0);
    ASSERT_EQ(index.NoteReceipts({answer(3), answer(1)}), 0);
    ASSERT_EQ(index.NoteSent({line(5), line(4)}), 0);
    ASSERT_EQ(index.NoteReceipts({answer(2)}), 0);

    trace::Chain chain = index.Find("HAWB1");
    std::vector<trace::SentLine> lines;
    for (const trace::LineChain& l : chain.lines) lines.push_back(l.sent);
    EXPECT_EQ(lines, (std::vector<trace::SentLine>{line(3), line(1), line(2), line(5), line(4)}));
    // Guards the access to the first line below, which would be out of range on an empty chain.
    ASSERT_FALSE(chain.lines.empty());
    EXPECT_EQ(chain.lines[0].receipts, (std::vector<trace::Receipt>{answer(3), answer(1), answer(2)}));
}

// A key noted for the first time has no rows yet, so its first row takes number 0 without a look;
// rows left behind under an id a new key takes (their key rows gone) are numbered past, not refused.
TEST(TraceIndex, RowsOfANewKeyAreNotedAlsoWhereRowsWereLeftUnderItsId) {
    TempHome home;
    trace::TraceIndex index(home.Path());
    ASSERT_EQ(index.Open(), trace::kTraceOk);
    ASSERT_EQ(index.NoteSent({Line("A.ENT", 1, "HAWB1")}), 0);
    ASSERT_EQ(index.NoteReceipts({Answer("901", "HAWB8", "CTRCV20261222100100.ENT", 1)}), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(home.File("trace.db").c_str(), &db), SQLITE_OK);
    // Removes the keys behind the open index's back, leaving a line and a receipt whose key rows
    // are gone. It also needs the index to hold no write transaction between calls, or SQLite
    // would report the database busy.
    EXPECT_EQ(sqlite3_exec(db, "DELETE FROM keys", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // The new keys come in the same order as the old ones, line first and receipt second, so each
    // takes over an id: HAWB2 that of HAWB1, and HAWB3 that of HAWB8. The new row then follows the
    // leftover one, which is why index 1 is checked below.
    ASSERT_EQ(index.NoteSent({Line("B.ENT", 1, "HAWB2")}), 0);
    ASSERT_EQ(index.NoteReceipts({Answer("901", "HAWB3", "CTRCV20261222100200.ENT", 1)}), 0);
    std::vector<trace::LineChain> lines = index.Find("HAWB2").lines;
    ASSERT_EQ(lines.size(), 2u) << "the line left behind shares the id";
    EXPECT_EQ(lines[1].sent, Line("B.ENT", 1, "HAWB2"));
    std::vector<trace::Receipt> unmatched = index.Find("HAWB3").unmatched;
    ASSERT_EQ(unmatched.size(), 2u);
    EXPECT_EQ(unmatched[1].keys.second, "HAWB3");
    EXPECT_EQ(unmatched[1].file, "CTRCV20261222100200.ENT");
}

// A file's lines and a first key's numbers are found however their keys came: interleaved with
// other files' lines, over batches and reopenings, shared with another file, added by a receipt;
// and second keys that differ only in their zeros or digits are told apart.
TEST(TraceIndex, LinesAreFoundByFileAndFirstKeyWhateverOrderTheirKeysCameIn) {
    TempHome home;
    // Unlike Line alone, this lets the first key vary, so files can share one or have their own.
    auto line = [](std::string file, int n, std::string key1, std::string key2) {
        trace::SentLine l = Line(std::move(file), n, std::move(key2));
        l.keys.first = std::move(key1);
        return l;
    };
    {
        trace::TraceIndex index(home.Path());
        ASSERT_EQ(index.Open(), trace::kTraceOk);
        ASSERT_EQ(index.NoteSent({line("A.ENT", 1, "CA1", "HAWB1"), line("B.ENT", 1, "CB", "HAWB2"),
                                  line("A.ENT", 2, "CA1", "HAWB3")}),
                  0);
        trace::Receipt orphan = Answer("901", "HAWB9", "CTRCV20261222100100.ENT", 1);
        orphan.keys.first = "CA1";
        // The receipt brings a second key that no line has, under a first key that lines do have.
        // It must show up as unmatched for CA1 without disturbing the lines found there.
        ASSERT_EQ(index.NoteReceipts({orphan}), 0);
    }
    trace::TraceIndex index(home.Path());
    ASSERT_EQ(index.Open(), trace::kTraceOk);
    // B.ENT's line is noted a second time with the same keys and is kept as a second row. D.ENT's
    // keys are near twins: SplitKey parts HAWB007 into HAWB00 and 7, HAWB07 into HAWB0 and 7,
    // HAWB0 into HAWB0 and 0, and HAWB into HAWB and 0, so both parts are needed to tell them
    // apart.
    ASSERT_EQ(index.NoteSent({line("B.ENT", 1, "CB", "HAWB2"), line("C.ENT", 1, "CA1", "HAWB1"),
                              line("A.ENT", 3, "CA1", "HAWB4"), line("D.ENT", 1, "CD", "HAWB007"),
                              line("D.ENT", 2, "CD", "HAWB07"), line("D.ENT", 3, "CD", "HAWB"),
                              line("D.ENT", 4, "CD", "HAWB0"), line("D.ENT", 5, "CD", "12345")}),
              0);

    struct Case {
        const char* query;
        std::vector<std::string> lines;  // file:line, in the order found
        std::size_t unmatched;
    };
    // File names are found whatever their case ("a.ent"), while keys are not ("hawb1"). HAWB7
    // finds nothing although HAWB07 and HAWB007 end in the same number.
    const Case cases[] = {
        {"a.ent", {"A.ENT:1", "A.ENT:2", "A.ENT:3"}, 0},
        {"B.ENT", {"B.ENT:1", "B.ENT:1"}, 0},
        {"C.ENT", {"C.ENT:1"}, 0},
        {"CA1", {"A.ENT:1", "A.ENT:2", "A.ENT:3", "C.ENT:1"}, 1},
        {"CB", {"B.ENT:1", "B.ENT:1"}, 0},
        {"HAWB1", {"A.ENT:1", "C.ENT:1"}, 0},
        {"HAWB007", {"D.ENT:1"}, 0},
        {"HAWB07", {"D.ENT:2"}, 0},
        {"HAWB", {"D.ENT:3"}, 0},
        {"HAWB0", {"D.ENT:4"}, 0},
        {"12345", {"D.ENT:5"}, 0},
        {"HAWB7", {}, 0},
        {"hawb1", {}, 0},
        {"HAWB9", {}, 1},
    };
    for (const Case& c : cases) {
        trace::Chain chain = index.Find(c.query);
        std::vector<std::string> found;
        for (const trace::LineChain& l : chain.lines)
            found.push_back(l.sent.file + ":" + std::to_string(l.sent.line));
        // Sorted before comparing, so this test fixes which lines are found but not their order;
        // duplicates remain visible.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.lines) << c.query;
        EXPECT_EQ(chain.unmatched.size(), c.unmatched) << c.query;
    }
}

TEST(ReceiptFacts, TheKeysAndTimeOfAReceiptBodyAndTheNameItWasCollectedUnder) {
    // Fixed-width fields: each key is padded with spaces to 32 characters, then come the type (6),
    // the time (14) and one more character, 85 in all.
    std::string data = std::string("CA1057") + std::string(26, ' ') + "HAWB0001" + std::string(24, ' ') +
                       "ENT301" + "20261222100159" + "0";
    // Each part is preceded by its length in eight digits: 00000008 before RCPTHEAD, and 00000085
    // before the data.
    std::string body = "00000008RCPTHEAD" + std::string(8 - std::to_string(data.size()).size(), '0') +
                       std::to_string(data.size()) + data;
    trace::Receipt r;
    ASSERT_TRUE(trace::ReadReceiptFacts("ENT301", body, r));
    EXPECT_EQ(r.family, "ENT");
    EXPECT_EQ(r.kind, "301");
    // The padding spaces are not part of the keys that come back.
    EXPECT_EQ(r.keys, (trace::Keys{"CA1057", "HAWB0001"}));
    EXPECT_EQ(r.time, "20261222100159");
    // The body itself says ENT301, so reading it as another type is refused.
    EXPECT_FALSE(trace::ReadReceiptFacts("ENT999", body, r));

    // The folder is dropped, the seconds become 00 and the last four digits go: 20261222100159
    // with 0042 gives 20261222100100. This is the name receipts are noted under, which lets a
    // delivered file be traced back to them.
    EXPECT_EQ(trace::CollectedName("download/PTRCV202612221001590042.ENT"), "PTRCV20261222100100.ENT");
    EXPECT_EQ(trace::CollectedName("PTAUD202612221001000000.TRN"), "PTAUD20261222100100.TRN");
}

}  // namespace
