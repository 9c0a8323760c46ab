// stationctl trace on a demo home: the chain of a line from its flat file to its receipts, as the send
// and receive passes noted it in the evidence index, and the same answers from a rebuilt index.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

#include "DemoHome.h"
#include "log/TimeText.h"
#include "platform/Clock.h"
#include "rebuild/RebuildIndex.h"

namespace {

using demo_test::DemoHome;
using testing_support::U8;

// Sets the put time of the lines of `file` in the home's index, as if they had gone out long ago.
void Age(const DemoHome& demo, const std::string& file, const std::string& putTime) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(demo.File("trace.db").c_str(), &db), SQLITE_OK);
    // put times are kept as seconds since 2000-01-01 00:00:00 of the wall clock, counted from the first
    // put of their file (`file_put`): all the file's lines now count from the new time
    std::string sqlTime = putTime.substr(0, 4) + "-" + putTime.substr(5, 2) + "-" + putTime.substr(8, 2) +
                          " " + putTime.substr(11);
    std::string id = "(SELECT id FROM text WHERE value='" + file + "')";
    std::string sql = "INSERT OR REPLACE INTO file_put(file, put) VALUES(" + id + ", strftime('%s', '" +
                      sqlTime + "') - 946684800); UPDATE sent SET put=0 WHERE file=" + id;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_GT(sqlite3_changes(db), 0);
    sqlite3_close(db);
}

std::string Today() {
    return logs::FormatToday(platform::DefaultClock());
}

// Makes the transfer declaration look sent on 2020/01/01 in every place that tells: the index, its
// record and its dated backup directory.
void SendLongAgo(const DemoHome& demo) {
    Age(demo, "DEMO0001.TRN", "2020/01/01-08:00:00");
    std::string records = demo.File("log/MFT/MFT" + Today() + "_file.log");
    std::string text;
    platform::ReadWholeFile(records, text);
    std::size_t at = text.find("DEMO0001.TRN\t");
    ASSERT_NE(at, std::string::npos) << text;
    std::size_t processed = text.find('\t', text.find('\t', text.find('\t', at) + 1) + 1) + 1;
    text.replace(processed, 19, "2020/01/01-08:00:00");
    platform::WriteWholeFile(records, text);
    platform::CreateDirectory(demo.File("backup/20200101"));
    ASSERT_EQ(platform::MoveFile(demo.File("backup/" + Today() + "/DEMO0001.trn"),
                                 demo.File("backup/20200101/DEMO0001.trn")),
              0);
}

// A demo home whose index holds: the declaration's three lines with their 201 and 301 receipts, the
// manifest's three lines refused with 901 (the data centre holds the wrong certificate for them), and
// the transfer declaration's three lines, sent two days ago and never answered.
class TraceRoad : public testing::Test {
  protected:
    void SetUp() override {
        for (std::string name : {"DEMO0001.mft", "DEMO0001.trn", "DEMO0001.cop", "BAD0001.mft"}) {
            platform::CopyFile(demo.File("upload/" + name), demo.Scratch(name), false);
            platform::RemoveFile(demo.File("upload/" + name));
        }
        ASSERT_EQ(demo.Run({"send"}).exitCode, 0);
        ASSERT_EQ(demo.Run({"peer", "--once"}).exitCode, 0);
        ASSERT_EQ(demo.Run({"receive"}).exitCode, 0);

        std::string ini = demo.Read("peer/peer.ini");
        ini.replace(ini.find("StationCertificate=card/card.cer"), 32, "StationCertificate=peer/card.cer");
        demo.Write("peer/peer.ini", ini);
        platform::CopyFile(demo.Scratch("DEMO0001.mft"), demo.File("upload/DEMO0001.mft"), false);
        ASSERT_EQ(demo.Run({"send"}).exitCode, 0);
        ASSERT_EQ(demo.Run({"peer", "--once"}).exitCode, 0);
        ASSERT_EQ(demo.Run({"receive"}).exitCode, 0);

        platform::CopyFile(demo.Scratch("DEMO0001.trn"), demo.File("upload/DEMO0001.trn"), false);
        ASSERT_EQ(demo.Run({"send"}).exitCode, 0);
        SendLongAgo(demo);
    }

    DemoHome demo;
};

// The JSON answer without the MsgIds, which only the live index knows.
std::string WithoutMsgIds(const std::string& json) {
    return std::regex_replace(json, std::regex("\"msgid\":\"[0-9A-F]*\""), "\"msgid\":\"\"");
}

// A rebuilt index knows neither MsgIds nor the time of each batch's commit: a line's put time is then
// its file's "上载成功" record, which may lie a second (or a minute, a day) before the live index's.
// What follows from the time, the line's state, is still compared.
std::string WithoutWhatARebuildCannotKnow(const std::string& json) {
    return std::regex_replace(WithoutMsgIds(json), std::regex("\"put\":\"[^\"]*\""), "\"put\":\"\"");
}

TEST_F(TraceRoad, TheChainOfEachLineTellsItsReceiptsOrThatNoneCame) {
    auto accepted = demo.Run({"trace", "HAWB0002"});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.output;
    EXPECT_NE(accepted.output.find(U8(u8"DEMO0001.ENT 第2行 ENT101 [CA1057 / HAWB0002] 发送于")),
              std::string::npos)
        << accepted.output;
    EXPECT_NE(accepted.output.find(U8(u8"审核通过")), std::string::npos);
    EXPECT_NE(accepted.output.find(U8(u8"回执 ENT201 ")), std::string::npos);
    EXPECT_NE(accepted.output.find(U8(u8"回执 ENT301 ")), std::string::npos);
    EXPECT_EQ(accepted.output.find("HAWB0001"), std::string::npos) << "only the line of the key";
    EXPECT_NE(accepted.output.find(U8(u8" 交付为download/PTAUD")), std::string::npos)
        << "where it was delivered";

    auto refused = demo.Run({"trace", "MU5021", "--json"});
    EXPECT_EQ(refused.exitCode, 0) << refused.output;
    EXPECT_NE(refused.output.find("\"file\":\"DEMO0001.MFT\",\"line\":2,\"type\":\"MFT101\","
                                  "\"keys\":[\"B2456\",\"MU5021\"],\"msgid\":\"414D5120"),
              std::string::npos)
        << refused.output;
    EXPECT_NE(
        refused.output.find("\"state\":\"refused\",\"receipts\":[{\"type\":\"MFT901\",\"kind\":\"901\""),
        std::string::npos)
        << refused.output;
    EXPECT_NE(refused.output.find("\"delivered\":\"download/CTRCV"), std::string::npos);

    auto unanswered = demo.Run({"trace", "T2605002"});
    EXPECT_EQ(unanswered.exitCode, 0);
    EXPECT_NE(unanswered.output.find(U8(u8"发送于2020/01/01-08:00:00")), std::string::npos)
        << unanswered.output;
    EXPECT_NE(unanswered.output.find(U8(u8"超时未收到回执")), std::string::npos) << unanswered.output;
    EXPECT_EQ(unanswered.output.find(U8(u8"回执 ")), std::string::npos);

    auto byFile = demo.Run({"trace", "demo0001.ent", "--json"});
    EXPECT_NE(byFile.output.find("\"line\":1,"), std::string::npos) << "a flat file's name, of any case";
    EXPECT_NE(byFile.output.find("\"line\":3,"), std::string::npos);

    auto later = demo.Run({"trace", "HAWB0002", "--since", "2999-01-01"});
    EXPECT_EQ(later.exitCode, 1) << later.output;

    auto nothing = demo.Run({"trace", "NO-SUCH-BILL"});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_NE(
        nothing.output.find("no line sent and no receipt has the key number or file name 'NO-SUCH-BILL'"),
        std::string::npos)
        << nothing.output;
}

TEST_F(TraceRoad, MissingListsTheLinesNoReceiptAnsweredInTime) {
    auto missing = demo.Run({"trace", "--missing", "--json"});
    EXPECT_EQ(missing.exitCode, 1) << missing.output;
    std::string json = missing.output;
    EXPECT_EQ(json.rfind("{\"older_than_hours\":24,\"missing\":[{\"file\":\"DEMO0001.TRN\",\"line\":1,", 0),
              0u)
        << json;
    std::size_t lines = 0;
    for (std::size_t at = json.find("\"file\":"); at != std::string::npos;
         at = json.find("\"file\":", at + 1))
        ++lines;
    EXPECT_EQ(lines, 3u) << "the transfer's three lines, not the answered ones: " << json;

    demo.Write("config/trace.ini", "[Trace]\r\nMissingAfterHours=10000000\r\n");
    auto none = demo.Run({"trace", "--missing"});
    EXPECT_EQ(none.exitCode, 0) << none.output;
    EXPECT_NE(none.output.find("no line sent more than 10000000 hours ago"), std::string::npos)
        << none.output;
    EXPECT_EQ(demo.Run({"trace", "--missing", "--older-than", "1"}).exitCode, 1) << "the option wins";
}

TEST_F(TraceRoad, ARebuiltIndexGivesTheSameAnswers) {
    const std::vector<std::vector<std::string>> queries = {
        {"trace", "HAWB0001", "--json"},     {"trace", "B2456", "--json"},
        {"trace", "DEMO0001.ENT", "--json"}, {"trace", "CA1057", "--json"},
        {"trace", "--missing", "--json"},    {"trace", "DEMO0001.MFT", "--json"}};
    std::vector<std::string> live;
    for (const auto& q : queries) live.push_back(WithoutWhatARebuildCannotKnow(demo.Run(q).output));

    auto rebuild = demo.Run({"trace", "--rebuild"});
    EXPECT_EQ(rebuild.exitCode, 0) << rebuild.output;
    EXPECT_NE(rebuild.output.find("9 lines sent, 9 receipts"), std::string::npos) << rebuild.output;
    for (std::size_t i = 0; i < queries.size(); ++i) {
        std::string again = WithoutWhatARebuildCannotKnow(demo.Run(queries[i]).output);
        EXPECT_EQ(again, live[i]) << queries[i][1];
    }
}

// A rebuild notes what it reads a batch at a time: a file of more lines than a batch holds keeps
// every line, and the receipts read after it still find their lines.
TEST_F(TraceRoad, ARebuildOfMoreLinesThanABatchKeepsEveryLine) {
    std::string line = demo.Read("backup/" + Today() + "/DEMO0001.ent");
    line = line.substr(0, line.find('\n') + 1);
    std::string big;
    for (std::size_t i = 0; i <= rebuild::kRebuildBatch; ++i) big += line;
    platform::CreateDirectory(demo.File("backup/20200102"));
    demo.Write("backup/20200102/BIG0001.ent", big);

    auto rebuild = demo.Run({"trace", "--rebuild"});
    EXPECT_EQ(rebuild.exitCode, 0) << rebuild.output;
    const std::string counted = std::to_string(9 + rebuild::kRebuildBatch + 1) + " lines sent, 9 receipts";
    EXPECT_NE(rebuild.output.find(counted), std::string::npos) << rebuild.output;
    auto file = demo.Run({"trace", "BIG0001.ENT", "--json"});
    EXPECT_NE(file.output.find("\"line\":" + std::to_string(rebuild::kRebuildBatch + 1) + ","),
              std::string::npos)
        << "the line after the first batch";
    auto chain = demo.Run({"trace", "HAWB0001"});
    EXPECT_NE(chain.output.find(U8(u8"回执 ENT301 ")), std::string::npos) << chain.output;
}

TEST_F(TraceRoad, ADamagedIndexIsReportedSetAsideAndRebuiltWithoutFailingAPass) {
    demo.Write("trace.db", std::string(8192, 'x'));
    platform::RemoveFile(demo.File("trace.db-wal"));
    platform::RemoveFile(demo.File("trace.db-shm"));
    platform::CopyFile(demo.Scratch("DEMO0001.cop"), demo.File("upload/DEMO0001.cop"), false);
    auto send = demo.Run({"send"});
    EXPECT_EQ(send.exitCode, 0) << send.output;
    std::vector<std::string> logs = demo.Files("log/MFT");
    std::string dayLog;
    for (const auto& name : logs)
        if (name.find("_file") == std::string::npos) dayLog += demo.Read("log/MFT/" + name);
    EXPECT_NE(dayLog.find("已损坏"), std::string::npos) << "reported in the day log";
    bool setAside = false;
    for (const auto& name : demo.Files("")) setAside = setAside || name.rfind("trace.db.bad-", 0) == 0;
    EXPECT_TRUE(setAside);

    auto trace = demo.Run({"trace", "HAWB0003"});
    EXPECT_EQ(trace.exitCode, 0) << "rebuilt before the answer: " << trace.output;
    EXPECT_NE(trace.output.find("rebuilding it first"), std::string::npos) << trace.output;
    EXPECT_NE(trace.output.find(U8(u8"回执 ENT301 ")), std::string::npos) << trace.output;
}

TEST(TraceCommand, BadUseIsAUsageError) {
    DemoHome demo;
    const std::vector<std::vector<std::string>> bad = {
        {"trace"},
        {"trace", "A", "B"},
        {"trace", "A", "--missing"},
        {"trace", "--rebuild", "--json"},
        {"trace", "A", "--since", "2026-13-01"},
        {"trace", "A", "--since"},
        {"trace", "--missing", "--older-than", "0"},
        {"trace", "--missing", "--older-than", "x"},
        {"trace", "A", "--frobnicate"},
    };
    for (const auto& args : bad) {
        auto run = demo.Run(args);
        EXPECT_EQ(run.exitCode, 2) << args.back() << ": " << run.output;
        EXPECT_NE(run.output.find("stationctl trace --help tells more"), std::string::npos) << run.output;
    }
}

}  // namespace
