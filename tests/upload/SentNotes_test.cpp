// The evidence index's notes written behind the send pass: every batch handed over is in the index,
// in order, once the run finishes, and a batch the index refuses comes back to be told.
#include "upload/SentNotes.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "SampleLines.h"
#include "support/TempHome.h"
#include "upload/PassFakes.h"
#include "upload/SendPass.h"

namespace {

using testing_support::TempHome;

std::vector<trace::SentLine> Batch(int from, int count) {
    std::vector<trace::SentLine> lines;
    for (int n = from; n < from + count; ++n)
        lines.push_back(trace::SentLine{
            "A.ENT", n, "ENT", "ENT101", {"CA1057", "HAWB" + std::to_string(n)}, "", "2026/12/22-10:00:00"});
    return lines;
}

// Refuses every further line of the index, from another connection, as a broken disk would.
void RefuseSentLines(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(
                  db, "CREATE TRIGGER refuse BEFORE INSERT ON sent BEGIN SELECT RAISE(ABORT, 'refused'); END",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

TEST(SentNotes, EveryBatchHandedOverIsNotedInOrderOnceTheRunFinishes) {
    TempHome home;
    trace::TraceIndex index(home.Path());
    ASSERT_EQ(index.Open(), trace::kTraceOk);
    upload::SentNotes notes(index);
    // more batches than may wait, so that handing over waits for the index too
    const int batches = static_cast<int>(upload::kMaxBatchesBehind) * 3;
    for (int b = 0; b < batches; ++b) notes.Note(Batch(b * 3 + 1, 3));
    notes.Finish();
    EXPECT_TRUE(notes.Failures().empty());

    trace::Chain chain = index.Find("A.ENT");
    ASSERT_EQ(chain.lines.size(), static_cast<std::size_t>(batches * 3));
    for (std::size_t i = 0; i < chain.lines.size(); ++i)
        EXPECT_EQ(chain.lines[i].sent.line, static_cast<int>(i) + 1);

    notes.Note(Batch(100, 1));  // a run may go on after finishing
    notes.Finish();
    EXPECT_EQ(index.Find("A.ENT").lines.size(), static_cast<std::size_t>(batches * 3 + 1));
}

TEST(SentNotes, ABatchTheIndexRefusesComesBackWithItsSizeAndAClosedIndexTakesNothing) {
    TempHome home;
    trace::TraceIndex index(home.Path());
    ASSERT_EQ(index.Open(), trace::kTraceOk);
    RefuseSentLines(index.Path());
    upload::SentNotes notes(index);
    notes.Note(Batch(1, 2));
    notes.Note(Batch(3, 5));
    notes.Finish();
    std::vector<upload::SentNotes::Failure> failures = notes.Failures();
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].lines, 2u);
    EXPECT_EQ(failures[1].lines, 5u);
    EXPECT_NE(failures[0].error, trace::kTraceOk);
    EXPECT_TRUE(notes.Failures().empty()) << "each is told once";

    trace::TraceIndex closed(home.Path());  // never opened: its opening would have said why
    upload::SentNotes none(closed);
    none.Note(Batch(1, 1));
    none.Finish();
    EXPECT_TRUE(none.Failures().empty());
}

TEST(SentNotes, ABatchTheIndexRefusedIsToldInThePassDayLogAndItsLinesStillGoOut) {
    pass_test::PassHome h;
    {
        trace::TraceIndex index(h.home.Path());
        ASSERT_EQ(index.Open(), trace::kTraceOk);
        RefuseSentLines(index.Path());
    }
    h.home.Write("upload/a.mft", sample::MftLine(1) + "\r\n" + sample::MftLine(2) + "\r\n");
    upload::SendServices services{h.Transport(), h.signer, h.clock, {}};
    upload::SendSummary summary;
    upload::SendPass(h.station, h.station.Settings, services, &summary);
    EXPECT_EQ(summary.messagesSent, 2);
    EXPECT_EQ(h.library.sent.size(), 2u);
    const std::string log = h.DayLog();
    EXPECT_NE(log.find("未能记下本批2行"), std::string::npos) << log;
    EXPECT_LT(log.find("未能记下本批2行"), log.find("发送[*.mft]程序执行完毕")) << "told within its run";
}

}  // namespace
