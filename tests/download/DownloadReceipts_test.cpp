#include "download/DownloadReceipts.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <thread>

#include "ReceiptMessages.h"
#include "download/PassRecord.h"
#include "download/ReceiveJournal.h"
#include "message/Header.h"
#include "platform/HomeLayout.h"
#include "trace/TraceIndex.h"
#include "transport/CardHome.h"
#include "upload/PassFakes.h"

namespace {

using receipt_test::Body;
using receipt_test::Message;

class DownloadReceiptsTest : public ::testing::Test {
  protected:
    void SetUp() override { h.library.config["ENT201/SignType"] = "1"; }

    // Zero is expected even from passes cut short by a failed commit, get or store: such an end
    // shows in the summary fields and the logs, not in the return value. A second call in the same
    // test works on the queue and files the first one left.
    download::ReceiveSummary Run() {
        download::ReceiveServices services{h.Transport(), h.clock, {}};
        download::ReceiveSummary summary;
        EXPECT_EQ(download::DownloadReceipts(h.station, h.station.Settings, services, &summary), 0);
        EXPECT_FALSE(h.Transport().HoldsHandles()) << "the handles are given back at the end of every pass";
        return summary;
    }
    std::string ExpLog() const { return h.home.Read("log/exp/exp" + h.Today() + ".log"); }
    // The day log without its time prefixes.
    std::vector<std::string> DayLines() const {
        std::vector<std::string> lines;
        std::string log = h.DayLog();
        // Cuts at each "\r\n" and drops 9 characters, the width of "09:30:00 ". A line of 36
        // characters at offset 0 gives end = 36, keeps 27 characters and moves on to offset 38.
        // The loop relies on every line ending in "\r\n".
        for (std::size_t at = 0; at < log.size();) {
            std::size_t end = log.find("\r\n", at);
            lines.push_back(log.substr(at + 9, end - at - 9));
            at = end + 2;
        }
        return lines;
    }
    std::vector<std::string> Quarantined() const { return h.Files("quarantine"); }

    pass_test::PassHome h;
};

TEST_F(DownloadReceiptsTest, AnEmptyQueueLogsItsLinesAndTouchesNothing) {
    download::ReceiveSummary summary = Run();
    EXPECT_EQ(ExpLog(),
              "09:30:00 验签配置为[1]\r\n09:30:00 ******************* 开始下载文件 ******************* \r\n"
              "09:30:00 成功打开工厂句柄! \r\n"  // the transport's own line of the receive
              "09:30:00 ******************* 本次下载文件结束 *******************\r\n");
    EXPECT_EQ(DayLines(),
              (std::vector<std::string>{"---------------------------", "队列中无数据了, rtn=[1]"}));
    EXPECT_EQ(summary.received, 0);
    EXPECT_TRUE(h.FilesOnly("download").empty());
}

// The parameter is the station's BatchSize: 1 commits after each message, 2 leaves a last batch
// that is not full, and 100 is larger than the whole queue.
class DownloadBatchTest : public DownloadReceiptsTest, public ::testing::WithParamInterface<int> {};

// One commit per batch of BatchSize messages, and one for the rest.
TEST_P(DownloadBatchTest, ThreeReceiptsAreCountedStoredTakenOffTheQueueAndDeliveredAtTheEnd) {
    h.station.BatchSize = GetParam();
    for (auto data : {"one", "two", "three"}) h.library.incoming.push_back(Message("MFT201", Body(data)));
    download::ReceiveSummary summary = Run();
    std::vector<std::string> lines = DayLines();
    std::vector<std::string> counters;
    for (const auto& l : lines)
        if (l.rfind("----------- 下载第", 0) == 0) counters.push_back(l);
    EXPECT_EQ(counters, (std::vector<std::string>{"----------- 下载第 [1]条回执消息 -----------",
                                                  "----------- 下载第 [2]条回执消息 -----------",
                                                  "----------- 下载第 [3]条回执消息 -----------"}));
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "---------------------------");
    EXPECT_EQ(lines.back().rfind("Copyfile from ", 0), 0u) << "the delivery comes when the queue is empty";
    EXPECT_EQ(h.library.commits, (3 + GetParam() - 1) / GetParam());
    EXPECT_TRUE(h.library.incoming.empty());
    ASSERT_EQ(h.FilesOnly("download"), std::vector<std::string>{"PTRCV202605060930000000.MFT"});
    EXPECT_EQ(h.home.Read("download/PTRCV202605060930000000.MFT"),
              Body("one") + "\r\n" + Body("two") + "\r\n" + Body("three") + "\r\n");
    EXPECT_EQ(summary.received, 3);
    EXPECT_EQ(summary.stored, 3);
    EXPECT_EQ(summary.delivered, 1);
    EXPECT_TRUE(h.Files("receipt-backup").empty());
}

TEST_F(DownloadReceiptsTest, AStopEndsThePassAfterTheReceiptInHandDeliversItAndLeavesTheRestQueued) {
    for (auto data : {"one", "two", "three"}) h.library.incoming.push_back(Message("MFT201", Body(data)));
    int asked = 0;
    download::ReceiveServices services{h.Transport(), h.clock, {}, [&] { return ++asked > 1; }};
    download::ReceiveSummary summary;
    EXPECT_EQ(download::DownloadReceipts(h.station, h.station.Settings, services, &summary), 0);
    EXPECT_EQ(summary.received, 1);
    EXPECT_EQ(h.library.commits, 1);
    EXPECT_EQ(h.library.incoming.size(), 2u) << "what was not taken stays on the queue";
    ASSERT_EQ(h.FilesOnly("download"), std::vector<std::string>{"PTRCV202605060930000000.MFT"});
    EXPECT_EQ(h.home.Read("download/PTRCV202605060930000000.MFT"), Body("one") + "\r\n");
    EXPECT_NE(h.DayLog().find("收到停止请求，本次下载到此结束，其余回执留在队列中"), std::string::npos);
    EXPECT_FALSE(h.Transport().HoldsHandles());
}

INSTANTIATE_TEST_SUITE_P(BatchSizes, DownloadBatchTest, ::testing::Values(1, 2, 100));

// Within one batch a file is finished whenever a receipt of another name comes, and each receipt is
// named by its own minute: the files come in the order their receipts came, under one commit.
TEST_F(DownloadReceiptsTest, ABatchMakesANewFileWheneverTheNameChangesAndDeliversThemInOrder) {
    struct Step {
        const char* type;
        const char* data;
        int second;  // of the clock when the receipt is taken, from 09:30:00
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<std::pair<std::string, std::string>> files;  // collected name, data of its receipts
    } cases[] = {
        {"a 201, a 301, a 201 again",
         {{"ENT201", "a", 0}, {"ENT301", "b", 0}, {"ENT201", "c", 0}},
         {{"PTRCV20260506093000.ENT", "a"},
          {"PTAUD20260506093000.ENT", "b"},
          {"PTRCV20260506093000.ENT", "c"}}},
        {"runs of one name",
         {{"ENT201", "a", 0}, {"ENT201", "b", 1}, {"ENT301", "c", 2}, {"ENT301", "d", 3}, {"ENT201", "e", 4}},
         {{"PTRCV20260506093000.ENT", "ab"},
          {"PTAUD20260506093000.ENT", "cd"},
          {"PTRCV20260506093000.ENT", "e"}}},
        {"a minute boundary",
         {{"MFT201", "a", 59}, {"MFT201", "b", 60}},
         {{"PTRCV20260506093000.MFT", "a"}, {"PTRCV20260506093100.MFT", "b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pass_test::PassHome home;
        home.library.config["ENT201/SignType"] = "1";
        for (const Step& st : c.steps) home.library.incoming.push_back(Message(st.type, Body(st.data)));
        std::size_t next = 0;
        // asked before every message is taken: the clock stands at that receipt's time
        auto tick = [&] {
            if (next < c.steps.size()) {
                int s = c.steps[next++].second;
                home.clock.SetLocal(2026, 5, 6, 9, 30 + s / 60, s % 60);
            }
            return false;
        };
        download::ReceiveServices services{home.Transport(), home.clock, {}, tick};
        download::ReceiveSummary summary;
        EXPECT_EQ(download::DownloadReceipts(home.station, home.station.Settings, services, &summary), 0);
        EXPECT_EQ(home.library.commits, 1);
        // the record file lists the deliveries in their order
        std::vector<std::pair<std::string, std::string>> files, delivered;  // collected name / path, data
        std::string records = home.Records();
        for (std::size_t at = 0; at < records.size();) {
            std::size_t tab = records.find('\t', at), end = records.find("\r\n", at);
            std::string path = records.substr(at, tab - at);
            std::string name = path.substr(path.find_last_of('/') + 1), text, data;
            platform::ReadWholeFile(path, text);
            for (std::size_t b = 0; (b = text.find("RCPTHEAD", b)) != std::string::npos; b += 8)
                data += text.substr(b + 16, text.find("\r\n", b) - b - 16);
            files.emplace_back(name.substr(0, name.size() - 10) + "00" + name.substr(name.size() - 4), data);
            delivered.emplace_back(path, data);
            at = end + 2;
        }
        EXPECT_EQ(files, c.files);
        // the evidence index has each receipt in the file that holds it, also where its name came back
        trace::TraceIndex index(home.station.HomeDir);
        ASSERT_EQ(index.Open(), trace::kTraceOk);
        for (const auto& [path, data] : delivered)
            for (char key : data) {
                trace::Chain chain = index.Find(std::string(1, key));
                ASSERT_EQ(chain.unmatched.size(), 1u) << key;
                EXPECT_EQ(chain.unmatched[0].deliveredAs, path) << key;
            }
        EXPECT_EQ(summary.delivered, static_cast<int>(c.files.size()));
        EXPECT_TRUE(home.Files("receipt-backup").empty());
        EXPECT_TRUE(home.Files("download/.delivering").empty());
        // the batch was noted once as prepared and once as stored, however many files it made
        std::string journal;
        platform::ReadWholeFile(platform::HomeLayout(home.home.Path()).ReceiveJournal(), journal);
        auto count = [&](const std::string& line) {
            std::size_t n = 0;
            for (std::size_t at = 0; (at = journal.find(line, at)) != std::string::npos; at += line.size())
                ++n;
            return n;
        };
        EXPECT_EQ(count("PREPARED\r\n"), 1u) << journal;
        EXPECT_EQ(count("STORED\r\n"), 1u) << journal;
    }
}

// A crash between the flush and the commit: the batch comes back and is known by MsgId.
TEST_F(DownloadReceiptsTest, ABatchStoredButNotCommittedIsNotStoredTwiceWhenTakenAgain) {
    h.library.incoming = {Message("ENT201", Body("a")), Message("ENT201", Body("b"))};
    h.library.failCommitOn = 1;
    download::ReceiveSummary first = Run();
    EXPECT_EQ(first.stored, 0) << "not counted: the commit failed";
    EXPECT_EQ(h.library.incoming.size(), 2u);
    EXPECT_NE(h.DayLog().find("ERR: 回执已保存，但未能从队列中取走，本次下载结束"), std::string::npos);

    h.library.incoming.push_back(Message("ENT201", Body("c")));
    download::ReceiveSummary second = Run();
    EXPECT_EQ(second.alreadyStored, 2);
    EXPECT_EQ(second.stored, 1);
    EXPECT_TRUE(h.library.incoming.empty());
    std::string delivered;
    for (const auto& f : h.FilesOnly("download")) delivered += h.home.Read("download/" + f);
    EXPECT_EQ(delivered, Body("a") + "\r\n" + Body("b") + "\r\n" + Body("c") + "\r\n");
    EXPECT_NE(h.DayLog().find("已在上次下载中保存，不再重复保存"), std::string::npos);
}

// After a crash the messages at the head of the queue come back with a backout count, and each ends
// its batch: it must be known by its MsgId like the others once its batch is marked stored.
TEST_F(DownloadReceiptsTest, AMessageThatEndsItsBatchByItsBackoutCountIsNotStoredTwice) {
    h.library.incoming = {Message("ENT201", Body("a")), Message("ENT201", Body("b")),
                          Message("ENT201", Body("c"))};
    h.library.backoutCountOf = {{h.library.incoming[1], 1}};
    h.library.failCommitOn = 1;  // as a kill between the batch's mark and its commit
    Run();
    ASSERT_EQ(h.library.incoming.size(), 3u);
    download::ReceiveSummary second = Run();
    EXPECT_EQ(second.alreadyStored, 2);
    std::string delivered;
    for (const auto& f : h.FilesOnly("download")) delivered += h.home.Read("download/" + f);
    EXPECT_EQ(delivered, Body("a") + "\r\n" + Body("b") + "\r\n" + Body("c") + "\r\n");
}

// The journal is the station's own file, but a damaged or hand-edited one must not cut a file outside
// the backup directory, nor make a receipt that never reached a batch count as stored.
TEST(DownloadReceipts, AJournalThatIsDamagedOrNamesWhatNoBatchTookCostsNoReceipt) {
    const std::string waiting = Message("ENT201", Body("waiting"));
    const std::string waitingId = download::HexId(std::to_string(std::hash<std::string>{}(waiting)));
    struct Case {
        const char* what;
        std::string journal;
        bool setAside;
    } cases[] = {
        {"a file name leading out of the backup directory", "PREPARED\r\nF\t0\t../victim.txt\r\nEND\r\n",
         true},
        {"a line that is none of the journal's", "PREPARED\r\nX\tsomething\r\nEND\r\n", true},
        {"a size that is no number", "PREPARED\r\nF\tlots\tPTRCV20260506093000.ENT\r\nEND\r\n", true},
        {"a waiting receipt named stored", "STORED\r\nM\t" + waitingId + "\r\nEND\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pass_test::PassHome h;
        h.library.config["ENT201/SignType"] = "1";
        h.home.Write("victim.txt", "stays whole");
        h.home.Write("log/receive-batch.log", c.journal);
        h.library.incoming = {waiting};
        download::ReceiveServices services{h.Transport(), h.clock, {}};
        download::ReceiveSummary summary;
        download::DownloadReceipts(h.station, h.station.Settings, services, &summary);
        EXPECT_EQ(summary.stored, 1);
        EXPECT_EQ(h.home.Read("download/PTRCV202605060930000000.ENT"), Body("waiting") + "\r\n");
        EXPECT_EQ(h.home.Read("victim.txt"), "stays whole");
        bool asideFound = false;
        for (const auto& f : h.Files("log"))
            asideFound = asideFound || f.rfind("receive-batch.log.bad-", 0) == 0;
        EXPECT_EQ(asideFound, c.setAside);
        EXPECT_EQ(h.DayLog().find("已损坏，已另存为") != std::string::npos, c.setAside);
    }
}

// The batch taken again may be smaller (another batch size, a message ahead that cannot be kept):
// its messages stay known over every batch until the queue is drained.
TEST_F(DownloadReceiptsTest, AStoredBatchTakenAgainInSmallerBatchesIsStillNotStoredTwice) {
    h.library.incoming = {Message("ENT201", Body("a")), Message("ENT201", Body("b")),
                          Message("ENT201", Body("c"))};
    h.library.failCommitOn = 1;
    Run();
    ASSERT_EQ(h.library.incoming.size(), 3u);
    h.station.BatchSize = 1;
    download::ReceiveSummary second = Run();
    EXPECT_EQ(second.alreadyStored, 3);
    EXPECT_EQ(second.stored, 0);
    std::string delivered;
    for (const auto& f : h.FilesOnly("download")) delivered += h.home.Read("download/" + f);
    EXPECT_EQ(delivered, Body("a") + "\r\n" + Body("b") + "\r\n" + Body("c") + "\r\n");
}

// A crash while the batch was being written: what it wrote is cut back, and its messages count as new.
TEST_F(DownloadReceiptsTest, ABatchWrittenInPartIsCutBackBeforeAnythingIsDelivered) {
    const std::string name = "PTRCV20260506093000.ENT";
    h.home.Write("receipt-backup/" + name, Body("kept") + "\r\n");
    download::ReceiveJournal journal(h.home.Path());
    ASSERT_EQ(
        journal.Prepare(
            {{name, Body("kept").size() + 2}, {"PTAUD20260506093000.ENT", 0}, {"CTRCV20260506093000.ENT", 0}},
            {"0A1D"}, {}),
        0);
    platform::AppendToFile(h.home.File("receipt-backup/" + name), Body("half writ"));
    h.home.Write("receipt-backup/PTAUD20260506093000.ENT", "new and partial");
    h.home.Write("receipt-backup/CTRCV20260506093000.ENT", "");  // made, killed before its first write
    h.library.incoming = {Message("ENT201", Body("again"))};
    download::ReceiveSummary summary = Run();
    EXPECT_EQ(summary.stored, 1);
    EXPECT_EQ(h.FilesOnly("download").size(), 2u)
        << "the file left and the new one: neither the partial nor the empty one";
    std::string delivered;
    for (const auto& f : h.FilesOnly("download")) delivered += h.home.Read("download/" + f);
    EXPECT_EQ(delivered, Body("kept") + "\r\n" + Body("again") + "\r\n");
    EXPECT_TRUE(h.Files("receipt-backup").empty());
}

// The batch goes back when one of its messages cannot be kept; the ones ahead of it are taken again.
TEST_F(DownloadReceiptsTest, AMessageThatCannotBeKeptLetsTheOnesAheadOfItThrough) {
    h.library.incoming = {Message("ENT201", Body("1")), Message("ENT201", Body("2")),
                          Message("ENT201", Body("3"))};
    h.library.failOptionOn = 3;  // the third check of the pass cannot be made; the next ones can
    download::ReceiveSummary summary = Run();
    EXPECT_EQ(h.library.backouts, 1);
    EXPECT_EQ(h.library.commits, 3)
        << "the two ahead come back backed out once, so each goes on its own, then the third";
    EXPECT_NE(h.DayLog().find("ERR: 第[3]条回执未能保存，本批回执已放回队列，先处理其前2条"),
              std::string::npos);
    EXPECT_EQ(summary.stored, 3);
    EXPECT_TRUE(h.library.incoming.empty());
    EXPECT_EQ(h.home.Read("download/PTRCV202605060930000000.ENT"),
              Body("1") + "\r\n" + Body("2") + "\r\n" + Body("3") + "\r\n");
}

// A failed get ends MQ's unit of work: what the batch took goes back and waits for the next pass.
TEST_F(DownloadReceiptsTest, AReceiveErrorPutsTheBatchBackAndEndsThePass) {
    h.library.incoming = {Message("ENT201", Body("a")), Message("ENT201", Body("b"))};
    h.library.failGetOn = 2;
    download::ReceiveSummary summary = Run();
    std::string log = h.DayLog();
    EXPECT_NE(
        log.find("----------- 下载第 [2]条回执消息 -----------\r\n09:30:00 ERR: 从队列中接收数据出错！"),
        std::string::npos);
    EXPECT_TRUE(h.FilesOnly("download").empty());
    EXPECT_TRUE(summary.receiveFailed);
    EXPECT_EQ(h.library.incoming.size(), 2u);
    EXPECT_EQ(Run().stored, 2) << "the next pass takes both";
}

TEST_F(DownloadReceiptsTest, AMessageNotTrustedOrWithoutAReceiptNameIsKeptRawInTheQuarantine) {
    const std::string unsigned_ = Message("ENT201", Body("unsigned"), "");
    const std::string forged = Message("ENT201", Body("forged"), "SOMEONE ELSE");
    const std::string noName = Message("MFT301", Body("manifest audit"));
    const std::string broken = Message("ENT201", Body("x")).replace(322, 8, "99999999");
    h.library.incoming = {unsigned_, forged, noName, broken, Message("TRN201", Body("fine"))};
    // what a pass killed while writing a message to the quarantine leaves: gone at the next pass
    h.home.Write("quarantine/.Q20260506092900-000-msg.tmp4711", "half a mess");
    download::ReceiveSummary summary = Run();

    EXPECT_EQ(summary.quarantined, 4);
    EXPECT_EQ(summary.stored, 1);
    EXPECT_TRUE(h.library.incoming.empty()) << "each is kept, so each leaves the queue";
    std::vector<std::string> kept = Quarantined();
    ASSERT_EQ(kept.size(), 4u);
    std::vector<std::string> contents;
    for (const auto& f : kept) contents.push_back(h.home.Read("quarantine/" + f));
    std::sort(contents.begin(), contents.end());
    std::vector<std::string> expected = {unsigned_, forged, noName, broken};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
    std::string log = h.DayLog();
    EXPECT_NE(log.find("ERR: GetMessageHead return = [-1],failed due to no signature"), std::string::npos);
    EXPECT_NE(log.find("ERR: GetMessageHead return = [-21],failed due to no signature"), std::string::npos);
    EXPECT_NE(log.find("ERR: 无效的回执文件名。"), std::string::npos);
    EXPECT_NE(log.find("原样保存为" + h.home.File("quarantine/Q20260506093000-000-")), std::string::npos);
    EXPECT_EQ(h.FilesOnly("download"), std::vector<std::string>{"PTRCV202605060930000000.TRN"});
    EXPECT_EQ(h.home.Read("log/chklog20260506.log").find("unsigned"), std::string::npos);
}

// A message put on the queue again after its receipt was stored (a replay; its unsigned header may be
// changed, which gives it a new MsgId) is kept in the quarantine, never delivered twice; a second
// receipt with the same signed bytes but a signature of its own is a receipt of its own.
TEST(DownloadReceipts, AReplayedMessageIsQuarantinedAndAReceiptSignedAnewIsNot) {
    const std::string original = Message("ENT201", Body("once"), "SIG-A");
    std::string changedHeader = original;
    changedHeader.replace(71, 4, "BBBB");  // the unsigned filler: another MsgId, the same signed bytes
    struct Case {
        const char* what;
        std::vector<std::string> firstPass, secondPass;
        int delivered, quarantined;
    } cases[] = {
        {"taken again in a later pass", {original}, {changedHeader}, 1, 1},
        {"twice in one batch", {original, changedHeader}, {}, 1, 1},
        {"blanks added to its signature", {original}, {Message("ENT201", Body("once"), "SIG -A")}, 1, 1},
        {"signed anew", {original}, {Message("ENT201", Body("once"), "SIG-B")}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pass_test::PassHome h;
        h.library.config["ENT201/SignType"] = "0";  // the memory transport's signatures are fixed texts
        download::ReceiveServices services{h.Transport(), h.clock, {}};
        download::ReceiveSummary first, second;
        h.library.incoming = c.firstPass;
        download::DownloadReceipts(h.station, h.station.Settings, services, &first);
        h.clock.SetLocal(2026, 5, 6, 9, 35, 0);
        h.library.incoming = c.secondPass;
        download::DownloadReceipts(h.station, h.station.Settings, services, &second);
        EXPECT_EQ(first.quarantined + second.quarantined, c.quarantined);
        std::string delivered;
        for (const auto& f : h.FilesOnly("download")) delivered += h.home.Read("download/" + f);
        std::string expected;
        for (int i = 0; i < c.delivered; ++i) expected += Body("once") + "\r\n";
        EXPECT_EQ(delivered, expected);
        if (c.quarantined) {
            EXPECT_NE(h.DayLog().find("ERR: 回执消息与已保存的回执完全相同（重放），不再保存和交付"),
                      std::string::npos);
            EXPECT_NE(h.Records().find("回执消息重复（重放），已隔离"), std::string::npos);
            EXPECT_EQ(h.Files("quarantine").size(), 1u);
        }
    }
}

// A message that every pass took and backed out (or died on) would be retried for ever: over the
// threshold of BackoutThreshold it is kept raw aside with a record, and the receipts behind it come.
TEST(DownloadReceipts, AMessageBackedOutMoreOftenThanTheThresholdIsQuarantinedAndThePassGoesOn) {
    struct Case {
        const char* threshold;  // nullptr: the key is missing
        int backouts;
        bool quarantined;
    };
    const Case cases[] = {{nullptr, 5, false}, {nullptr, 6, true}, {"10", 10, false},
                          {"10", 11, true},    {"0", 1, true},     {"many", 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threshold ? c.threshold : "(missing)") + " " + std::to_string(c.backouts));
        pass_test::PassHome h;
        h.library.config["ENT201/SignType"] = "1";
        if (c.threshold)
            h.library.config["ENT201/" + std::string(download::kBackoutThresholdKey)] = c.threshold;
        const std::string poisoned = Message("ENT201", Body("comes back"));
        h.library.incoming = {poisoned, Message("TRN201", Body("behind it"))};
        h.library.backoutCountOf = {{poisoned, c.backouts}};
        download::ReceiveServices services{h.Transport(), h.clock, {}};
        download::ReceiveSummary summary;
        EXPECT_EQ(download::DownloadReceipts(h.station, h.station.Settings, services, &summary), 0);

        EXPECT_TRUE(h.library.incoming.empty());
        EXPECT_EQ(summary.quarantined, c.quarantined ? 1 : 0);
        EXPECT_EQ(summary.stored, c.quarantined ? 1 : 2);
        std::vector<std::string> kept = h.Files("quarantine");
        EXPECT_EQ(kept.size(), c.quarantined ? 1u : 0u);
        if (c.quarantined && kept.size() == 1) {
            EXPECT_EQ(h.home.Read("quarantine/" + kept[0]), poisoned);
            EXPECT_NE(
                h.DayLog().find("ERR: 回执消息已" + std::to_string(c.backouts) + "次未能处理完就退回队列"),
                std::string::npos);
            EXPECT_NE(h.Records().find(h.home.File("quarantine/" + kept[0]) + "\t下载\t"), std::string::npos)
                << h.Records();
            EXPECT_NE(h.Records().find("回执消息多次处理失败，已隔离"), std::string::npos);
            EXPECT_EQ(h.FilesOnly("download"), std::vector<std::string>{"PTRCV202605060930000000.TRN"});
        }
    }
}

// A crash or failure backs a whole batch out, raising the backout count of every message in it: the
// ones that come back go one unit of work each, so a second failure counts against one message only,
// and the batch after them is whole again.
TEST(DownloadReceipts, MessagesBackedOutBeforeGoOneUnitOfWorkEachThenBatchesResume) {
    pass_test::PassHome h;
    h.library.config["ENT201/SignType"] = "1";
    std::vector<std::string> backedOut, fresh;
    for (auto data : {"a", "b", "c"}) backedOut.push_back(Message("ENT201", Body(data)));
    for (auto data : {"d", "e", "f", "g"}) fresh.push_back(Message("ENT201", Body(data)));
    h.library.incoming = backedOut;
    h.library.incoming.insert(h.library.incoming.end(), fresh.begin(), fresh.end());
    for (const auto& m : backedOut) h.library.backoutCountOf[m] = 1;
    download::ReceiveServices services{h.Transport(), h.clock, {}};
    download::ReceiveSummary summary;
    EXPECT_EQ(download::DownloadReceipts(h.station, h.station.Settings, services, &summary), 0);
    EXPECT_EQ(summary.stored, 7);
    EXPECT_EQ(summary.quarantined, 0);
    EXPECT_EQ(h.library.commits, 4) << "a, b and c alone, then d to g together";
    EXPECT_TRUE(h.library.incoming.empty());
}

TEST_F(DownloadReceiptsTest, ReceiptFilesAKilledPassLeftInTheBackupAreDeliveredBeforeTheQueueIsRead) {
    // A pass killed after its commits: its files stay collected, and no later receipt has their names.
    const std::string older = Body("killed at 09:28") + "\r\n";
    const std::string newer = Body("killed at 09:29, one") + "\r\n" + Body("killed at 09:29, two") + "\r\n";
    h.home.Write("receipt-backup/PTAUD20260506092900.TRN", newer);
    h.home.Write("receipt-backup/PTRCV20260506092800.ENT", older);
    for (auto other : {"notes.txt", "PTRCV202605060928000000.ENT", "PTRCV20260506092800.ENT.tmp77"})
        h.home.Write(std::string("receipt-backup/") + other, "not a receipt file being collected");
    h.library.incoming = {Message("ENT201", Body("new"))};
    download::ReceiveSummary summary = Run();

    EXPECT_EQ(h.FilesOnly("download"),
              (std::vector<std::string>{"PTAUD202605060929000000.TRN", "PTRCV202605060928000000.ENT",
                                        "PTRCV202605060930000000.ENT"}));
    EXPECT_EQ(h.home.Read("download/PTRCV202605060928000000.ENT"), older);
    EXPECT_EQ(h.home.Read("download/PTAUD202605060929000000.TRN"), newer);
    EXPECT_EQ(h.home.Read("download/PTRCV202605060930000000.ENT"), Body("new") + "\r\n");
    EXPECT_EQ(h.Files("receipt-backup"),
              (std::vector<std::string>{"PTRCV20260506092800.ENT.tmp77", "PTRCV202605060928000000.ENT",
                                        "notes.txt"}));
    EXPECT_EQ(summary.delivered, 3);
    std::vector<std::string> lines = DayLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "备份目录中有上次下载未交付的回执文件PTRCV20260506092800.ENT，现在交付")
        << "oldest first";
    EXPECT_EQ(lines[1].rfind("Copyfile from " + h.home.File("receipt-backup/PTRCV20260506092800.ENT"), 0),
              0u);
    EXPECT_EQ(lines[2], "备份目录中有上次下载未交付的回执文件PTAUD20260506092900.TRN，现在交付");
    EXPECT_EQ(lines[4], "----------- 下载第 [1]条回执消息 -----------");
}

TEST_F(DownloadReceiptsTest, ALeftoverThatCannotBeDeliveredStaysForTheNextPass) {
    h.home.Write("receipt-backup/PTRCV20260506092800.MFT", Body("left") + "\r\n");
    h.station.Settings.Items[1].UpdownloadPath = h.home.File("missing-download/");
    download::ReceiveSummary summary = Run();
    EXPECT_EQ(summary.deliveryFailures, 1);
    EXPECT_EQ(h.Files("receipt-backup"), std::vector<std::string>{"PTRCV20260506092800.MFT"});
    EXPECT_NE(h.Records().find("PTRCV20260506092800.MFT\t下载\t"), std::string::npos);

    platform::CreateDirectory(h.home.File("missing-download"));
    EXPECT_EQ(Run().delivered, 1);
    EXPECT_EQ(h.FilesOnly("missing-download"), std::vector<std::string>{"PTRCV202605060928000000.MFT"});
    EXPECT_TRUE(h.Files("receipt-backup").empty());
}

TEST_F(DownloadReceiptsTest, WithSignTypeZeroNothingIsVerifiedAndWithoutItEverythingIs) {
    h.library.config["ENT201/SignType"] = "0";
    // The blank signature would send this message to the quarantine if checks were on, so storing
    // it proves that the setting "0" was obeyed.
    h.library.incoming = {Message("ENT201", Body("no signature"), "")};
    EXPECT_EQ(Run().stored, 1);
    EXPECT_TRUE(h.library.verified.empty());
    EXPECT_NE(ExpLog().find("验签配置为[0]"), std::string::npos);

    // With the key gone the pass falls back to checking, so a missing setting never switches the
    // verification off.
    h.library.config.clear();
    h.library.incoming = {Message("ENT201", Body("signed"))};
    EXPECT_EQ(Run().stored, 1);
    EXPECT_EQ(h.library.verified.size(), 1u);
    // The first pass logged [0] into the same file, so this [1] can only come from the second.
    EXPECT_NE(ExpLog().find("验签配置为[1]"), std::string::npos);
}

TEST_F(DownloadReceiptsTest, AReceiptThatCannotBeStoredStaysOnTheQueueAndEndsThePass) {
    // Here the disk is at fault and not one message, so a retry with fewer messages would fail
    // again. The pass backs the batch out once and ends.
    h.station.Settings.Items[1].BackupDir = h.home.File("missing-backup/");
    h.library.incoming = {Message("ENT201", Body("kept on the queue")), Message("ENT201", Body("not taken"))};
    download::ReceiveSummary summary = Run();
    EXPECT_TRUE(summary.leftOnQueue);
    EXPECT_EQ(h.library.backouts, 1);
    EXPECT_EQ(h.library.commits, 0);
    EXPECT_EQ(h.library.incoming.size(), 2u);
    // Two gets return the receipts and the third finds the queue empty. A second try at the batch
    // would push the number higher.
    EXPECT_EQ(h.library.getCalls, 3) << "one batch took both, and the pass does not take them again";
    EXPECT_NE(h.DayLog().find("ERR: 回执未能保存，已放回队列，本次下载结束"), std::string::npos);

    // once the directory is there, the next pass stores both
    platform::CreateDirectory(h.home.File("missing-backup"));
    EXPECT_EQ(Run().stored, 2);
    EXPECT_TRUE(h.library.incoming.empty());
}

TEST_F(DownloadReceiptsTest, ASignatureThatCannotBeCheckedLeavesTheReceiptOnTheQueue) {
    platform::RemoveFile(h.home.File("port.cer"));  // a station fault, not the receipt's
    h.library.incoming = {Message("ENT201", Body("x"))};
    download::ReceiveSummary summary = Run();
    EXPECT_TRUE(summary.leftOnQueue);
    EXPECT_EQ(summary.quarantined, 0);
    EXPECT_EQ(h.library.incoming.size(), 1u);
    EXPECT_NE(h.DayLog().find("ERR: 回执签名无法检查（验签环境出错, ret=[-22]），回执留在队列中"),
              std::string::npos);
}

#ifndef _WIN32
TEST_F(DownloadReceiptsTest, ADownloadDirectoryThatIsALinkIsRefusedUnlessTheSettingAllowsIt) {
    platform::CreateDirectories(h.home.File("elsewhere"));
    ASSERT_EQ(::symlink(h.home.File("elsewhere").c_str(), h.home.File("linked").c_str()), 0);
    h.station.Settings.Items[1].UpdownloadPath = h.home.File("linked/");
    h.library.incoming = {Message("ENT201", Body("x"))};
    download::ReceiveSummary refused = Run();
    EXPECT_TRUE(refused.refused);
    EXPECT_EQ(h.library.getCalls, 0) << "nothing taken off the queue";
    EXPECT_NE(h.DayLog().find("是符号链接，本次不下载"), std::string::npos);
    EXPECT_EQ(download::ReceivePassResult(refused), logs::PassResult::Failed);

    h.library.config["ENT201/" + std::string(download::kAllowLinkedDownloadKey)] = "1";
    download::ReceiveSummary allowed = Run();
    EXPECT_FALSE(allowed.refused);
    EXPECT_EQ(allowed.delivered, 1);
    EXPECT_EQ(h.FilesOnly("elsewhere"), std::vector<std::string>{"PTRCV202605060930000000.ENT"});
}
#endif

TEST_F(DownloadReceiptsTest, AMessageTheQuarantineCannotTakeStaysOnTheQueue) {
    // A plain file under this name keeps the directory from being created. The unsigned message
    // can then be neither stored nor set aside, and taking it off the queue would lose it.
    h.home.Write("quarantine", "a file where the directory should be");
    h.library.incoming = {Message("ENT201", Body("x"), "")};
    download::ReceiveSummary summary = Run();
    EXPECT_TRUE(summary.leftOnQueue);
    EXPECT_EQ(h.library.incoming.size(), 1u);
    EXPECT_NE(h.DayLog().find("无法保存到隔离目录"), std::string::npos);
}

}  // namespace

// Only "0" and "1" are settings; a value like "yes" once turned the check off and let a changed
// receipt through, so any other value takes nothing off the queue.
TEST_F(DownloadReceiptsTest, ASignTypeOtherThanZeroOrOneRefusesToReceive) {
    for (const char* value : {"yes", "2", "10", "1 ", ""}) {
        SCOPED_TRACE(value);
        h.library.config["ENT201/SignType"] = value;
        const std::string forged = Message("ENT201", Body("changed"), "SOMEONE ELSE");
        h.library.incoming = {forged};
        download::ReceiveSummary summary = Run();
        EXPECT_TRUE(summary.refused);
        EXPECT_EQ(summary.received, 0);
        EXPECT_EQ(h.library.incoming, std::vector<std::string>{forged}) << "the message waits on the queue";
        EXPECT_TRUE(h.Files("download").empty());
        EXPECT_NE(h.DayLog().find("验签配置SignType=[" + std::string(value) +
                                  "]无效（只能是0或1），本次不接收回执"),
                  std::string::npos);
    }
}

// A message not yet verified may carry anything: what it adds to the day log is its header's fields,
// escaped, never a line of its own or a terminal escape, and never its whole body.
TEST_F(DownloadReceiptsTest, AMessageCannotForgeALogLineOrEscapeSequences) {
    const std::string forgedLine = "\r\n00:00:00 接收完毕：收到99条\r\n\x1b]0;owned\x07\x1b[2J";
    std::string message = Message("ENT201", Body(forgedLine + std::string(100000, 'B')), "");
    message.replace(7, forgedLine.size(), forgedLine);  // the file-name field
    h.library.incoming = {message};
    Run();
    std::string log = h.DayLog() + ExpLog();
    EXPECT_EQ(log.find("\n00:00:00 接收完毕"), std::string::npos);
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_EQ(log.find('\x07'), std::string::npos);
    EXPECT_NE(log.find("\\x0D\\x0A00:00:00 接收完毕：收到99条\\x0D\\x0A\\x1B]0;owned\\x07"),
              std::string::npos);
    EXPECT_LT(h.DayLog().size(), 4096u) << "the body is not logged";
    EXPECT_EQ(Quarantined().size(), 1u) << "the message itself is kept whole aside";
}

// Junk messages are kept whole in the quarantine and the logs grow with what comes: past their limit
// the pass takes nothing more, the messages wait on the queue, and the day log says why.
TEST_F(DownloadReceiptsTest, PastTheQuarantineOrLogLimitMessagesWaitOnTheQueue) {
    for (bool quarantineFull : {true, false}) {
        SCOPED_TRACE(quarantineFull ? "quarantine" : "logs");
        pass_test::PassHome home;
        home.library.config["ENT201/SignType"] = "1";
        home.station.QuarantineLimit = quarantineFull ? 4096 : 0;
        home.station.LogLimit = quarantineFull ? 0 : 4096;
        home.home.Write(quarantineFull ? "quarantine/Q20260506090000-000-0.msg" : "log/MFT/MFT20260505.log",
                        std::string(4096, 'x'));
        const std::string junk = Message("ENT201", Body("junk"), "");
        home.library.incoming = {junk, Message("ENT201", Body("fine"))};
        download::ReceiveServices services{home.Transport(), home.clock, {}};
        download::ReceiveSummary summary;
        download::DownloadReceipts(home.station, home.station.Settings, services, &summary);
        EXPECT_TRUE(summary.refused);
        EXPECT_EQ(summary.received, 0);
        EXPECT_EQ(home.library.incoming.size(), 2u) << "nothing is lost: both wait";
        EXPECT_NE(home.DayLog().find(quarantineFull ? "隔离目录" : "日志目录"), std::string::npos)
            << home.DayLog();
        EXPECT_NE(home.DayLog().find("达到上限4096字节"), std::string::npos);
    }
}

namespace {

// The exp day log's lines without their time prefixes.
std::vector<std::string> LinesOf(const std::string& log) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < log.size();) {
        std::size_t end = log.find("\r\n", at);
        if (end == std::string::npos) end = log.size();
        lines.push_back(log.substr(at + 9, end - at - 9));
        at = end + 2;
    }
    return lines;
}

}  // namespace

// Signatures are checked ahead of their messages' turn where the machine has processors to spare;
// each message is still judged at its turn: a forged one among good ones is quarantined there, the
// exp log reads exactly as if each had been checked in turn, and the library itself checks only what
// was not verified ahead.
TEST_F(DownloadReceiptsTest, SignaturesCheckedAheadAreJudgedAtTheirTurnWithTheLinesOfACheckInTurn) {
    transport::CardFiles centre = testing_support::MakeCard(h.home, "centre");
    std::string certificate;
    ASSERT_EQ(platform::ReadWholeFile(centre.certFile, certificate), 0);
    h.home.Write("port.cer", certificate);
    h.library.realSignatures = true;
    constexpr int kMessages = 40, kForged = 7;
    for (int i = 1; i <= kMessages; ++i) {
        std::string m = Message("ENT201", Body("receipt " + std::to_string(i)), "");
        std::string signature = testing_support::SignWithCard(centre, message::SignedPart(m));
        message::PlaceSignature(m, signature);
        if (i == kForged) m.back() ^= 1;  // a byte of the body changed after signing
        h.library.incoming.push_back(m);
    }
    download::ReceiveSummary summary = Run();
    EXPECT_EQ(summary.stored, kMessages - 1);
    EXPECT_EQ(summary.quarantined, 1);
    EXPECT_TRUE(h.library.incoming.empty());
    ASSERT_EQ(Quarantined().size(), 1u);

    std::vector<std::string> log = LinesOf(ExpLog());
    std::string mismatch;
    for (const std::string& line : log)
        if (line.rfind("call HVVerifySign error!errmsg[", 0) == 0) mismatch = line;
    ASSERT_FALSE(mismatch.empty()) << "the forged message is checked again by the library";
    const std::string opened = "成功打开工厂句柄! ";
    std::vector<std::string> inTurn = {"验签配置为[1]",
                                       "******************* 开始下载文件 ******************* "};
    for (int i = 1; i <= kMessages; ++i) {
        inTurn.insert(inTurn.end(), {opened, opened});  // its receive and its check
        if (i == kForged) inTurn.insert(inTurn.end(), {mismatch, "ERR: 验签失败,ret=[-21]."});
    }
    inTurn.insert(inTurn.end(), {opened, "******************* 本次下载文件结束 *******************"});
    EXPECT_EQ(log, inTurn);
    std::vector<std::string> day = DayLines();
    auto forgedAt = std::find(day.begin(), day.end(),
                              "----------- 下载第 [" + std::to_string(kForged) + "]条回执消息 -----------");
    auto failedAt =
        std::find(day.begin(), day.end(), "ERR: GetMessageHead return = [-21],failed due to no signature");
    auto nextAt = std::find(day.begin(), day.end(),
                            "----------- 下载第 [" + std::to_string(kForged + 1) + "]条回执消息 -----------");
    EXPECT_TRUE(forgedAt < failedAt && failedAt < nextAt)
        << "the failure is told at the forged message's turn";
    if (std::thread::hardware_concurrency() > 1)
        EXPECT_LT(h.library.verified.size(), static_cast<std::size_t>(kMessages)) << "checks were made ahead";
}

// Messages taken ahead of their turn are in the batch's unit of work: however a batch ends (its size,
// a stop asked for while messages wait ahead), every message a commit takes off the queue was stored.
TEST_F(DownloadReceiptsTest, EveryMessageACommitTakesWasStoredWhateverEndsTheBatch) {
    transport::CardFiles centre = testing_support::MakeCard(h.home, "centre");
    std::string certificate;
    ASSERT_EQ(platform::ReadWholeFile(centre.certFile, certificate), 0);
    std::vector<std::string> messages;
    for (int i = 1; i <= 30; ++i) {
        std::string m = Message("ENT201", Body("receipt " + std::to_string(i)), "");
        message::PlaceSignature(m, testing_support::SignWithCard(centre, message::SignedPart(m)));
        messages.push_back(m);
    }
    struct Case {
        int batchSize, stopAtAsk;  // 0: no stop
    } cases[] = {{100, 0}, {7, 0}, {100, 3}, {100, 6}, {7, 12}, {1, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "batch " << c.batchSize << ", stop at ask " << c.stopAtAsk);
        pass_test::PassHome home;
        home.library.config["ENT201/SignType"] = "1";
        home.library.realSignatures = true;
        home.home.Write("port.cer", certificate);
        home.station.BatchSize = c.batchSize;
        home.library.incoming = messages;
        int asked = 0;
        download::ReceiveServices services{
            home.Transport(), home.clock, {}, [&] { return c.stopAtAsk > 0 && ++asked >= c.stopAtAsk; }};
        download::ReceiveSummary summary;
        EXPECT_EQ(download::DownloadReceipts(home.station, home.station.Settings, services, &summary), 0);
        EXPECT_EQ(summary.stored, summary.received);
        EXPECT_EQ(home.library.incoming.size(), messages.size() - static_cast<std::size_t>(summary.received));
        if (c.stopAtAsk == 0) EXPECT_EQ(summary.received, 30);
        std::string delivered;
        for (const std::string& f : home.FilesOnly("download")) delivered += home.home.Read("download/" + f);
        std::string expected;
        for (int i = 1; i <= summary.received; ++i) expected += Body("receipt " + std::to_string(i)) + "\r\n";
        EXPECT_EQ(delivered, expected);
    }
}
