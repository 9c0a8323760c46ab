/*
 * Runs whole send passes over a temporary station home, with the queues in memory and a card that
 * counts, and judges a pass by what it leaves behind. A test drops flat files into upload/, may
 * arm a failure or a callback in the fakes, runs the pass, then looks at the sent messages, the
 * directories, the day log and the record file. The home outlives a run, so a second run in the
 * same test plays the next pass over the files, journal and progress notes left by the first. The
 * fakes' counters run on as well: a failure armed by number counts from the start of the test, not
 * of the pass.
 */
#include "upload/SendPass.h"

#include <gtest/gtest.h>

#include "SampleLines.h"
#include "message/Header.h"
#include "upload/PassFakes.h"

namespace {

using pass_test::PassHome;

// gtest builds a new fixture for each test, so counters, queues and directories start empty. Tests
// that loop over cases make their own PassHome per case instead. The log setup is shared by the
// program: the PassHome made last takes it over and its destructor resets it, so such a test reads
// the logs of its own home and not those of h.
class SendPassTest : public ::testing::Test {
  protected:
    // The content carries its own line ends, so a test decides between CR LF, a bare LF and no end
    // at all.
    void Drop(const std::string& name, const std::string& content) {
        h.home.Write("upload/" + name, content);
    }
    // Expects a return of 0 even where files fail or MQ ends the pass; what went wrong is told by
    // the summary and the logs. The stop question is left unset here, so a test that wants to stop
    // a pass, or to catch an exception out of it, builds its services itself.
    upload::SendSummary Run() {
        upload::SendServices services{h.Transport(), h.signer, h.clock, {}};
        upload::SendSummary summary;
        EXPECT_EQ(upload::SendPass(h.station, h.station.Settings, services, &summary), 0);
        return summary;
    }
    // The day is read from the clock at the moment of the call, so the result changes once a test
    // moves the clock past midnight.
    std::string Dated(const std::string& dir) const { return dir + "/" + h.Today(); }
    // Searches the whole log of the clock's day. After a second run the lines of the first are
    // still in it, so a hit does not tell which pass wrote it.
    bool Logged(const std::string& text) const { return h.DayLog().find(text) != std::string::npos; }
    // The data line of a sent message: what follows the header.
    static std::string Line(const pass_test::Sent& s) { return s.message.substr(message::kHeadLength); }

    PassHome h;
};

TEST_F(SendPassTest, EveryLineGoesOutSignedAndTheFileIsBackedUpWithItsRecord) {
    const std::string line1 = sample::MftLine(1), line2 = sample::MftLine(2);
    Drop("cust0001.mft", line1 + "\r\n" + line2 + "\r\n");
    upload::SendSummary summary = Run();

    // The loop below indexes the messages and signatures, so a wrong count has to end the test
    // here.
    ASSERT_EQ(h.library.sent.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& m = h.library.sent[i].message;
        EXPECT_EQ(h.library.sent[i].profile, "MFT101");
        EXPECT_EQ(Line(h.library.sent[i]), i == 0 ? line1 : line2) << "the CR is not sent";
        // The header holds the name in upper case, padded to 64 characters: 12 of CUST0001.MFT and
        // 52 spaces.
        EXPECT_EQ(message::FieldText(m, message::HeadField::FileName), "CUST0001.MFT" + std::string(52, ' '));
        EXPECT_EQ(message::FieldText(m, message::HeadField::MessageType), "MFT101");
        // the card signed the header block and the line, and its text sits at the start of the field
        EXPECT_EQ(h.card.signed_[i], std::string(message::SignedPart(m)));
        std::string sig = "SIG(" + std::to_string(i + 1) + ")";
        // The signature field is the 200 bytes from offset 122. SIG(1) fills six of them and 194
        // spaces must follow.
        EXPECT_EQ(m.substr(122, 200), sig + std::string(200 - sig.size(), ' '));
    }
    EXPECT_EQ(h.card.lastPin, "246810");
    EXPECT_EQ(h.Files(Dated("backup")), std::vector<std::string>{"cust0001.mft"});
    EXPECT_TRUE(h.Files("upload").empty());
    // The first time is copied out of the record itself, so for it only the width of 19 characters
    // is checked; the second must be the fixed clock's. The offset 5 steps over the two Chinese
    // characters, two bytes each in GBK, and the tab.
    EXPECT_EQ(h.Records(), "CUST0001.MFT\t上载\t" + h.Records().substr(h.Records().find("上载\t") + 5, 19) +
                               "\t2026/05/06-09:30:00\t上载成功\r\n");
    EXPECT_TRUE(Logged("ExpSendData ret = [0], 本票数据发送成功"));
    EXPECT_TRUE(Logged("平文件备份【" + h.home.File("upload/cust0001.mft") + "】->【" +
                       h.home.File(Dated("backup") + "/cust0001.mft") + "】成功"));
    EXPECT_EQ(summary.filesSent, 1);
    EXPECT_EQ(summary.messagesSent, 2);
    EXPECT_GE(h.card.clears, 4) << "the signing environment is closed after every pattern run";
}

// Three files of three patterns, so the stop has to reach beyond the pattern run in which it was
// noticed: the declaration and the transfer file stay in upload/ although their runs would come
// later.
TEST_F(SendPassTest, AStopEndsThePassAfterTheFileInHandAndLeavesTheOthersWaiting) {
    Drop("a0001.mft", sample::MftLine(1) + "\r\n" + sample::MftLine(2) + "\r\n");
    Drop("b0001.ent", sample::EntLine(false, 1) + "\r\n");
    Drop("c0001.trn", sample::TrnLine(1) + "\r\n");
    int files = 0;
    // The per-file callback raises the counter with a0001.mft, and from then on the stop question
    // is answered yes. Both lines of that file must still go out, since a stop takes effect
    // between files.
    upload::SendServices services{h.Transport(), h.signer, h.clock,
                                  [&](std::string_view, std::string_view) { ++files; },
                                  [&] { return files >= 1; }};
    upload::SendSummary summary;
    EXPECT_EQ(upload::SendPass(h.station, h.station.Settings, services, &summary), 0);
    EXPECT_EQ(h.library.sent.size(), 2u) << "the file in hand went out whole";
    EXPECT_EQ(h.Files(Dated("backup")), std::vector<std::string>{"a0001.mft"});
    EXPECT_EQ(h.Files("upload"), (std::vector<std::string>{"b0001.ent", "c0001.trn"}));
    EXPECT_EQ(summary.filesSent, 1);
    EXPECT_TRUE(Logged("收到停止请求，本次上载到此结束，其余文件留待下次发送"));
}

TEST_F(SendPassTest, EachTypeGoesWithItsProfileAndItsOwnLogLines) {
    // profile is the send profile set on the transport, headType the type written in the message
    // header; they differ for the entrustment filing. An empty ticketLine means there is no such
    // line to look for, and logsMessage tells whether the data sent is written to the day log.
    struct Case {
        std::string file, line, profile, headType, fileLine, ticketLine;
        bool logsMessage;
    } cases[] = {
        {"a.mft", sample::MftLine(1), "MFT101", "MFT101", "---------- 发送舱单文件:", "", true},
        {"a.ent", sample::EntLine(false, 1), "ENT101", "ENT101",
         "---------- 发送报关单文件:", "----- 第[1] 票报关单-----", true},
        {"a.trn", sample::TrnLine(1), "TRN101", "TRN101",
         "---------- 发送转关单文件:", "----- 第[1] 票转关单-----", false},
        // entrustment filings go with the manifest's profile, their header still says COP101
        {"a.cop", sample::CopLine(1), "MFT101", "COP101",
         "---------- 发送企业委托备案文件:", "----- 第[1] 票委托备案数据-----", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A home per case keeps sent[0] and the day log free of the cases before it.
        PassHome fresh;
        fresh.home.Write("upload/" + c.file, c.line + "\n");
        upload::SendServices services{fresh.Transport(), fresh.signer, fresh.clock, {}};
        upload::SendPass(fresh.station, fresh.station.Settings, services);
        ASSERT_EQ(fresh.library.sent.size(), 1u) << fresh.DayLog();
        EXPECT_EQ(fresh.library.sent[0].profile, c.profile);
        EXPECT_EQ(message::FieldText(fresh.library.sent[0].message, message::HeadField::MessageType),
                  c.headType);
        std::string log = fresh.DayLog();
        EXPECT_NE(log.find(c.fileLine + fresh.home.File("upload/" + c.file)), std::string::npos);
        // An empty text is found in any log, so looking for it would prove nothing.
        if (!c.ticketLine.empty()) {
            EXPECT_NE(log.find(c.ticketLine), std::string::npos);
        }
        // Compared both ways: the transfer declaration fails the test if its data does appear in
        // the log.
        EXPECT_EQ(log.find("待发送数据：[") != std::string::npos, c.logsMessage);
    }
}

TEST_F(SendPassTest, LinesAreCutAtTheCarriageReturnAndALastLineWithoutLineFeedGoesToo) {
    const std::string line = sample::CopLine(1);
    // Three lines in one file: the first is cut at its carriage return and loses the words after
    // it, the second is empty, and the third ends with the file instead of a line feed.
    Drop("f.cop", line + "\rnot sent\n" + "\r\n" + line);
    Run();
    ASSERT_EQ(h.library.sent.size(), 3u);
    EXPECT_EQ(Line(h.library.sent[0]), line);
    // an empty line is an entrustment filing without records: the header alone goes out
    EXPECT_EQ(h.library.sent[1].message.size(), message::kHeadLength);
    EXPECT_EQ(Line(h.library.sent[2]), line);
    EXPECT_TRUE(Logged("[" + line + "]"));
}

// With no line to send there is no message, yet the file is backed up and recorded as a success.
// The backup keeps the spelling Empty.MfT while the record has the name in upper case.
TEST_F(SendPassTest, AnEmptyFileCountsAsSentAndAMixedCaseExtensionIsFound) {
    Drop("Empty.MfT", "");
    upload::SendSummary summary = Run();
    EXPECT_TRUE(h.library.sent.empty());
    EXPECT_EQ(h.Files(Dated("backup")), std::vector<std::string>{"Empty.MfT"});
    EXPECT_NE(h.Records().find("EMPTY.MFT\t上载\t"), std::string::npos);
    EXPECT_NE(h.Records().find("\t上载成功"), std::string::npos);
    EXPECT_EQ(summary.filesSent, 1);
}

TEST_F(SendPassTest, ARejectedLineStopsItsFileAfterTheLinesBeforeItByErrorMode) {
    for (std::string mode : {"0", "1"}) {
        SCOPED_TRACE("ErrMode " + mode);
        PassHome fresh;
        fresh.station.Settings.ErrMode = mode;
        // The blank second line is what gets rejected: a manifest needs its head block, unlike the
        // entrustment filing, where an empty line is valid. The third line is good but must not go
        // out, because the file is given up at the first bad line.
        fresh.home.Write("upload/bad.mft", sample::MftLine(1) + "\r\n\r\n" + sample::MftLine(1) + "\r\n");
        fresh.home.Write("upload/good.ent", sample::EntLine(false, 1) + "\r\n");
        upload::SendServices services{fresh.Transport(), fresh.signer, fresh.clock, {}};
        upload::SendSummary summary;
        upload::SendPass(fresh.station, fresh.station.Settings, services, &summary);

        // One message from bad.mft and one from good.ent; the fault of the one file does not keep
        // the following pattern from running.
        ASSERT_EQ(fresh.library.sent.size(), 2u) << "the first manifest line and the declaration";
        EXPECT_EQ(fresh.library.sent[1].profile, "ENT101");
        std::string records = fresh.Records();
        EXPECT_NE(records.find("BAD.MFT\t上载\t"), std::string::npos);
        EXPECT_NE(records.find("\t舱单数据检查失败-错误原因："), std::string::npos) << records;
        EXPECT_NE(fresh.DayLog().find("ERR: 文件BAD.MFT数据检查错误，请察看错误日志文件。"),
                  std::string::npos);
        // Mode "0" moves the rejected file to the dated error directory, mode "1" leaves it in
        // upload/.
        if (mode == "0") {
            EXPECT_EQ(fresh.Files("error/" + fresh.Today()), std::vector<std::string>{"bad.mft"});
        } else {
            EXPECT_EQ(fresh.Files("upload"), std::vector<std::string>{"bad.mft"});
        }
        EXPECT_EQ(fresh.Files("backup/" + fresh.Today()), std::vector<std::string>{"good.ent"});
        EXPECT_EQ(summary.filesFailed, 1);
    }
}

TEST_F(SendPassTest, ASigningFailureOnTheSecondOfThreeFilesEndsOnlyThatPatternRun) {
    // equal creation times: which of the three goes second is not known beforehand
    for (auto name : {"one.mft", "two.mft", "three.mft"}) Drop(name, sample::MftLine(1) + "\n");
    Drop("next.trn", sample::TrnLine(1) + "\n");
    // With one line per file the second signature belongs to the second manifest. The card fails
    // at that number alone, so the third signature, asked for next.trn, succeeds. The four files
    // end as two in backup, one in error and one still in upload.
    h.card.failOn = 2;
    upload::SendSummary summary = Run();

    ASSERT_EQ(h.library.sent.size(), 2u) << "one manifest, then the transfer declaration";
    EXPECT_EQ(h.library.sent[1].profile, "TRN101");
    EXPECT_EQ(h.Files(Dated("backup")).size(), 2u);  // the first manifest and next.trn
    EXPECT_EQ(h.Files(Dated("error")).size(), 1u);
    EXPECT_EQ(h.Files("upload").size(), 1u) << "the third manifest waits for the next pass";
    EXPECT_TRUE(Logged("ERR: mft ChangeSign return = [-3]"));
    EXPECT_NE(h.Records().find("\t数据加签错误-返回码：-3\r\n"), std::string::npos);
    EXPECT_EQ(summary.filesFailed, 1);
    EXPECT_EQ(summary.filesSent, 2);
}

// The card signs the lines after the one being sent ahead of their turn; a failure of such a signature
// is told at its line's turn, after the lines before it went out, as if the card had failed just then.
TEST_F(SendPassTest, ASignatureMadeAheadThatFailedIsToldAtItsLinesTurn) {
    std::string content;
    // Line i has i list records, so the six lines differ and a message or signature out of order
    // shows up.
    for (int i = 1; i <= 6; ++i) content += sample::MftLine(i) + "\r\n";
    Drop("a.mft", content);
    h.card.failOn = 3;
    upload::SendSummary summary = Run();

    ASSERT_EQ(h.library.sent.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Line(h.library.sent[i]), sample::MftLine(static_cast<int>(i) + 1));
        // The card notes the data when it is asked, so entry i must be the signed part of message
        // i even if the card was asked well before that message was sent.
        EXPECT_EQ(h.card.signed_[i], std::string(message::SignedPart(h.library.sent[i].message)));
    }
    // The signed data is the header block followed by the line, so its tail names the line. Entry
    // 2 exists although that signature failed, because the data is noted before the failure is
    // returned.
    EXPECT_EQ(h.card.signed_[2].substr(h.card.signed_[2].size() - sample::MftLine(3).size()),
              sample::MftLine(3))
        << "the card was asked in the lines' order";
    const std::string log = h.DayLog();
    const std::size_t failure = log.find("ERR: mft ChangeSign return = [-3]");
    ASSERT_NE(failure, std::string::npos);
    // rfind looks backwards from the failure. Without a success line before it the result is npos,
    // which is not less than any position, so this also proves that such a line exists.
    EXPECT_LT(log.rfind("ExpSendData ret = [0], 本票数据发送成功", failure), failure);
    EXPECT_EQ(log.find("ExpSendData ret = [0], 本票数据发送成功", failure), std::string::npos)
        << "nothing was sent after the failure";
    EXPECT_NE(h.Records().find("\t数据加签错误-返回码：-3\r\n"), std::string::npos);
    EXPECT_EQ(summary.messagesSent, 2);
    EXPECT_EQ(h.Files(Dated("error")), std::vector<std::string>{"a.mft"});
}

TEST_F(SendPassTest, AFileTheCardCouldNotStartOnWaitsInUploadWhateverTheErrorModeForTheMendedCard) {
    ASSERT_EQ(h.station.Settings.ErrMode, "0");
    Drop("a.mft", sample::MftLine(1) + "\n" + sample::MftLine(2) + "\n");
    // The first opening already finds no token, so no line of the file can have gone out. That is
    // why the file stays in upload/ although mode "0" would move a failed one, and why the record
    // shows the no-token code -1.
    h.card.failOpenFrom = 1;
    upload::SendSummary summary = Run();
    EXPECT_TRUE(h.library.sent.empty());
    EXPECT_EQ(h.Files("upload"), std::vector<std::string>{"a.mft"}) << "the card failed, not the file";
    EXPECT_TRUE(h.Files(Dated("error")).empty());
    EXPECT_NE(h.Records().find("\t数据加签错误-返回码：-1\r\n"), std::string::npos);
    EXPECT_EQ(summary.filesFailed, 1);

    // Zero switches the failure off. The count of openings runs on, so the old setting would go on
    // refusing the card.
    h.card.failOpenFrom = 0;
    Run();
    EXPECT_EQ(h.library.sent.size(), 2u);
    EXPECT_EQ(h.Files(Dated("backup")), std::vector<std::string>{"a.mft"});
}

// Counterpart of the test before: the same missing token, but after a line has been sent. The
// first opening and signature succeed, the second signature loses the session, and the one attempt
// to open the card again fails. The record names the code of that last failure, and mode "0" now
// moves the file to the error directory.
TEST_F(SendPassTest, AFilePartlySentWhenTheCardWentAwayGoesByTheErrorMode) {
    Drop("a.mft", sample::MftLine(1) + "\n" + sample::MftLine(2) + "\n");
    h.card.failOn = 2;
    h.card.failCode = transport::kSpcSessionLost;
    h.card.failOpenFrom = 2;  // opened again once, and the token is not there
    Run();
    EXPECT_EQ(h.library.sent.size(), 1u);
    EXPECT_EQ(h.card.opens, 2);
    EXPECT_EQ(h.Files(Dated("error")), std::vector<std::string>{"a.mft"}) << "its first line went out";
    EXPECT_NE(h.Records().find("\t数据加签错误-返回码：-1\r\n"), std::string::npos);
}

class SendBatchTest : public SendPassTest, public ::testing::WithParamInterface<int> {};

// A failing put backs out its batch: with batches of one the first line was committed, with larger
// ones it goes back with the second. The next pass sends exactly what was not committed.
TEST_P(SendBatchTest, ASendingFailureBacksOutItsBatchKeepsTheFileByErrorModeAndEndsThePatternRun) {
    // The parameter is the number of lines in a unit. At 1 the first line is committed before the
    // second put fails; at 100 both are in the same unit, and the failing put takes the first one
    // back with it.
    h.station.BatchSize = GetParam();
    h.station.Settings.ErrMode = "1";
    Drop("a.ent", sample::EntLine(false, 1) + "\n" + sample::EntLine(false, 1) + "\n");
    Drop("b.ent", sample::EntLine(false, 1) + "\n");
    h.library.failPutOn = 2;
    Run();
    std::size_t committed = GetParam() == 1 ? 1u : 0u;
    EXPECT_EQ(h.library.sent.size(), committed);
    EXPECT_TRUE(Logged("ERR: ExpSendData, ret = [-1]"));
    EXPECT_TRUE(Logged("PutToMQ ret = [0], 本票数据发送成功"));
    EXPECT_NE(h.Records().find("\t数据放入mq队列错误-返回码：-1\r\n"), std::string::npos);
    EXPECT_EQ(h.Files("upload").size(), 2u) << "the failed file stays (error mode 1) and the other waits";

    // Clears the failure for the next pass. It has two lines left to send after the batch of one,
    // so 1 + 2, and three after the batch of 100, so 0 + 3; both add up to three messages with
    // none repeated.
    h.library.failPutOn = 0;
    Run();
    EXPECT_EQ(h.library.sent.size(), 3u) << "every line once";
    EXPECT_TRUE(h.Files("upload").empty());
}

// 100 is more than any file here has lines, so the commit comes at the file's end; 1 commits after
// each put.
INSTANTIATE_TEST_SUITE_P(BatchSizes, SendBatchTest, ::testing::Values(1, 100));

// A put or a commit that MQ refuses for a reason that passes is not the file's fault: under error
// mode "0" the file stays where it is with its committed lines noted, the pass ends with MQ's
// reason in the day log, and the next pass sends the rest, every line once.
struct PassingCase {
    // Printed when an expectation fails, to tell which case it was.
    const char* what;
    // The fake reports this as MQ's reason, and both the day log and the summary must repeat it.
    int reason;
    bool atCommit;  // the second commit fails, not the fourth put
};

class MqPassingTest : public SendPassTest, public ::testing::WithParamInterface<PassingCase> {};

TEST_P(MqPassingTest, KeepsTheFileEndsThePassAndTheNextPassSendsTheRestOnce) {
    const PassingCase& c = GetParam();
    h.station.BatchSize = 2;
    h.library.progressQueue = true;
    h.library.failReason = c.reason;
    std::string lines;
    for (int i = 0; i < 5; ++i) lines += sample::EntLine(false, 1) + "\n";
    Drop("a.ent", lines);
    Drop("b.trn", sample::TrnLine(1) + "\n");
    (c.atCommit ? h.library.failCommitOn : h.library.failPutOn) = 2 * (c.atCommit ? 1 : 2);
    upload::SendSummary summary = Run();
    EXPECT_EQ(h.library.sent.size(), 2u) << "the first unit of two lines";
    EXPECT_TRUE(h.Files(Dated("error")).empty()) << c.what;
    // b.trn belongs to a later pattern and has no fault of its own; that it still waits shows the
    // whole pass ended and not just the run of *.ent.
    EXPECT_EQ(h.Files("upload"), (std::vector<std::string>{"a.ent", "b.trn"})) << "the pass ended";
    EXPECT_TRUE(Logged("原因码" + std::to_string(c.reason))) << c.what;
    EXPECT_EQ(summary.filesFailed, 1);
    EXPECT_TRUE(summary.heldByMq);
    EXPECT_EQ(summary.mqReason, c.reason);

    h.library.failPutOn = h.library.failCommitOn = 0;
    Run();
    ASSERT_EQ(h.library.sent.size(), 6u) << "every line once";
    std::vector<std::string> tickets;
    for (const auto& m : h.library.sent) tickets.push_back(Line(m));
    EXPECT_EQ(std::count(tickets.begin(), tickets.end(), sample::EntLine(false, 1)), 5);
    EXPECT_TRUE(h.Files("upload").empty());
    EXPECT_TRUE(h.library.progress.empty()) << "the notes go with their files";
}

// Reason 2009 stands here twice because a connection can break at a put as well as at a commit,
// and both ways must end alike. The two commit cases are the last ones.
INSTANTIATE_TEST_SUITE_P(Reasons, MqPassingTest,
                         ::testing::Values(PassingCase{"queue full", 2053, false},
                                           PassingCase{"connection broken", 2009, false},
                                           PassingCase{"queue manager not available", 2059, false},
                                           PassingCase{"queue manager quiescing", 2161, false},
                                           PassingCase{"queue manager stopping", 2162, false},
                                           PassingCase{"unknown queue", 2085, false},
                                           PassingCase{"not authorized", 2035, false},
                                           PassingCase{"unit backed out at the commit", 2003, true},
                                           PassingCase{"connection broken at the commit", 2009, true}));

// Unlike the reasons above, this one would come back at each retry, so keeping the file would
// block the queue of work. It is moved under mode "0", and the reason-code line that goes with a
// pass ended by MQ must not appear.
TEST_F(SendPassTest, AMessageNoQueueCanHoldIsTheFilesFaultAndGoesByTheErrorMode) {
    h.library.failReason = 2030;  // MQRC_MSG_TOO_BIG_FOR_Q
    h.library.failPutOn = 1;
    Drop("a.mft", sample::MftLine(1) + "\n");
    Run();
    EXPECT_EQ(h.Files(Dated("error")), std::vector<std::string>{"a.mft"});
    EXPECT_FALSE(Logged("原因码"));
}

TEST_F(SendPassTest, AProgressQueueThatCannotBeReadSendsNothing) {
    h.library.progressQueue = true;
    h.library.failProgressReadOn = 1;
    h.library.failReason = 2059;
    Drop("a.mft", sample::MftLine(1) + "\n");
    Run();
    EXPECT_TRUE(h.library.sent.empty()) << "what went out before is unknown";
    EXPECT_EQ(h.Files("upload"), std::vector<std::string>{"a.mft"});
    EXPECT_TRUE(Logged("原因码2059"));
}

// The note of how far a file went is committed with its lines: a process killed at any put or right
// after any commit leaves a queue from which the next pass sends every line exactly once.
class KilledPassTest : public SendPassTest, public ::testing::WithParamInterface<int> {};

// Thrown from the fake's callbacks to break off the pass in the middle of a call. It has no base
// class, so a handler for std::exception does not stop it on the way to the test.
struct Kill {};

TEST_P(KilledPassTest, TheNextPassSendsEveryLineExactlyOnce) {
    const int at = GetParam();  // positive: the at-th put; negative: right after the -at-th commit
    h.station.BatchSize = 2;
    h.library.progressQueue = true;
    std::vector<std::string> written;
    for (const char* name : {"a.mft", "b.mft"}) {
        std::string lines;
        for (int i = 0; i < 5; ++i) {
            std::string voyage = std::string(1, name[0]) + std::to_string(i);
            // Each of the ten lines gets a voyage number of its own, a0 to a4 and b0 to b4. With
            // equal lines, one sent twice could hide one that was lost.
            written.push_back(sample::MftLine(1, {{"VOYAGE_NO", voyage}}, {{"VOYAGE_NO", voyage}}));
            lines += written.back() + "\n";
        }
        Drop(name, lines);
        h.clock.Advance(1);  // a.mft is the older
    }
    if (at > 0)
        h.library.afterPut = [&] {
            if (h.library.putCalls == at) throw Kill{};
        };
    else
        h.library.afterCommit = [&] {
            // The callback runs inside the commit call, when the lines and their note are already
            // committed but control has not returned to the pass. What the pass would write after
            // the commit is therefore missing, and the note committed with the lines has to
            // suffice.
            if (h.library.commits == -at) throw Kill{};
        };
    // Called directly because the exception has to pass through to the catch below.
    upload::SendServices services{h.Transport(), h.signer, h.clock, {}};
    bool killed = false;
    try {
        upload::SendPass(h.station, h.station.Settings, services);
    } catch (const Kill&) {
        killed = true;
    }
    // If the numbered put or commit did not take place, nothing was interrupted and the rest would
    // prove nothing.
    ASSERT_TRUE(killed);
    h.library.Killed();
    h.library.afterPut = nullptr;
    h.library.afterCommit = nullptr;
    Run();
    std::vector<std::string> sent;
    for (const auto& m : h.library.sent) sent.push_back(Line(m));
    // Sorted on both sides, since the check is that the same ten lines went out, whatever their
    // order over the two passes.
    std::sort(sent.begin(), sent.end());
    std::sort(written.begin(), written.end());
    EXPECT_EQ(sent, written);
    EXPECT_TRUE(h.Files("upload").empty());
    EXPECT_TRUE(h.library.progress.empty());
}

// 10 lines in units of 2: 10 puts; each file commits 3 times (2, 2, 1), and its note is dropped in
// the next unit or at the run's end (a seventh commit).
INSTANTIATE_TEST_SUITE_P(EveryPutAndCommit, KilledPassTest,
                         ::testing::Values(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, -1, -2, -3, -4, -5, -6));

// One commit per batch and one for the rest of the file; a crash after a commit resends nothing of
// the committed lines, since each batch is noted once it is committed.
TEST_F(SendPassTest, LinesGoOutInBatchesAndEachCommittedBatchIsNoted) {
    h.station.BatchSize = 2;
    std::string lines;
    for (int i = 0; i < 5; ++i) lines += sample::MftLine(1) + "\n";
    Drop("a.mft", lines);
    // -1 stays if the fifth put does not come and 0 would mean an empty journal, so the later
    // check for more than 0 rules out both.
    int notedAtSecondCommit = -1;
    h.library.afterPut = [&] {
        // Puts 1 and 2 make the first commit, 3 and 4 the second, and put 5 waits for the third.
        // No progress queue is switched on here, so the notes have to be in the journal file under
        // log/.
        if (h.library.putCalls == 5)  // the second batch is committed by now
            notedAtSecondCommit = static_cast<int>(h.home.Read("log/upload-sent.log").size());
    };
    Run();
    EXPECT_EQ(h.library.sent.size(), 5u);
    EXPECT_EQ(h.library.commits, 3);
    EXPECT_GT(notedAtSecondCommit, 0) << "the committed lines were noted while the file was still in place";
    EXPECT_TRUE(h.Files("upload").empty());
}

TEST_F(SendPassTest, AHeaderThatCannotBeBuiltAndAFileThatCannotBeOpenedAreRecorded) {
    std::string longName = std::string(61, 'n') + ".mft";  // 65 characters: more than the header's field
    Drop(longName, sample::MftLine(1) + "\n");
    Drop("a.ent", sample::EntLine(false, 1) + "\n");
    Drop("b.ent", sample::EntLine(false, 1) + "\n");
    // whichever declaration goes first takes the other away before it is opened
    std::string gone;
    // Acts on the first put alone. The over-long manifest yields no put, so this is one of the two
    // declarations; the upper-case name in its header tells which, and the other is deleted after
    // the pass has listed it. lastPut is filled by puts under syncpoint only.
    h.library.afterPut = [&] {
        if (!gone.empty()) return;
        gone = h.library.lastPut.find("A.ENT") != std::string::npos ? "b.ent" : "a.ent";
        platform::RemoveFile(h.home.File("upload/" + gone));
    };
    Run();
    ASSERT_EQ(h.library.sent.size(), 1u);
    std::string upper = std::string(61, 'N') + ".MFT";
    EXPECT_NE(h.Records().find(upper + "\t上载\t"), std::string::npos);
    EXPECT_NE(h.Records().find("\t消息头不正确\r\n"), std::string::npos);
    std::string goneUpper = gone == "a.ent" ? "A.ENT" : "B.ENT";
    EXPECT_NE(h.Records().find(goneUpper + "\t上载\t"), std::string::npos);
    EXPECT_NE(h.Records().find("\t打开文件出错\r\n"), std::string::npos);
    EXPECT_TRUE(Logged("ERR: 上载数据消息头检查错误! FileName:" + h.home.File("upload/" + longName)));
    EXPECT_TRUE(Logged("ERR: 打开文件出错！FileName:" + h.home.File("upload/" + gone)));
    // Just the over-long name is here: the deleted declaration left nothing that could be moved.
    EXPECT_EQ(h.Files(Dated("error")), std::vector<std::string>{longName}) << "error mode 0 moves it";
}

// The log must report that no files were found, not that the search failed, and the pass must
// still go through to the *.cop pattern.
TEST_F(SendPassTest, AMissingUploadDirectoryIsLikeAnEmptyOne) {
    h.station.Settings.Items[0].UpdownloadPath = h.home.File("nowhere/");
    Run();
    EXPECT_TRUE(Logged("没有发现符合条件的平文件"));
    EXPECT_FALSE(Logged("查询平文件时出错"));
    EXPECT_TRUE(Logged("******************* 开始执行发送[*.cop]程序 *******************"));
    EXPECT_TRUE(Logged("********************发送[*.cop]程序执行完毕********************"));
}

TEST_F(SendPassTest, TheHeaderTimeIsTakenOncePerFileAndAMoveAfterMidnightGoesToTheNewDay) {
    h.clock.SetLocal(2026, 5, 6, 23, 59, 59);
    Drop("late.mft", sample::MftLine(1) + "\n" + sample::MftLine(1) + "\n");
    // The clock jumps to the next day after the first put, before the file is finished. Both
    // headers must still say 23:59 of the 6th, while the backup directory takes the day on which
    // the move happens.
    h.library.afterPut = [this] { h.clock.SetLocal(2026, 5, 7, 0, 0, 1); };
    Run();
    ASSERT_EQ(h.library.sent.size(), 2u);
    for (const auto& s : h.library.sent)
        EXPECT_EQ(message::FieldText(s.message, message::HeadField::Time), "202605062359");
    EXPECT_EQ(h.Files("backup/20260507"), std::vector<std::string>{"late.mft"});
}

TEST_F(SendPassTest, AnExistingTargetGetsANumberedNameWithoutASuccessLine) {
    Drop("same.mft", sample::MftLine(1) + "\n");
    h.home.Write(Dated("backup") + "/same.mft", "an earlier file of that name");
    Run();
    std::vector<std::string> backup = h.Files(Dated("backup"));
    // The names come back sorted, so the plain one is first and the numbered one, which only adds
    // to it, second. The number itself is left open; the check asks for something after the dot.
    ASSERT_EQ(backup.size(), 2u);
    EXPECT_EQ(backup[0], "same.mft");
    EXPECT_EQ(backup[1].rfind("same.mft.", 0), 0u);
    EXPECT_GT(backup[1].size(), std::string("same.mft.").size());
    EXPECT_EQ(h.home.Read(Dated("backup") + "/same.mft"), "an earlier file of that name");
    EXPECT_FALSE(Logged("平文件备份【"));
}

TEST_F(SendPassTest, AFileSentWholeButNotMovedIsNotSentAgain) {
    Drop("stuck.mft", sample::MftLine(1) + "\n");
    // the backup directory cannot take it: a file stands where the dated directory should be
    h.home.Write("backup/" + h.Today(), "not a directory");
    // The message is committed but the move fails, so the file stays in upload/ and a note in the
    // journal is all that tells it from a file still to be sent.
    upload::SendSummary first = Run();
    EXPECT_EQ(h.library.sent.size(), 1u);
    EXPECT_EQ(first.filesNotMoved, 1);
    EXPECT_TRUE(Logged("ERR: 平文件备份失败【" + h.home.File("upload/stuck.mft")));
    EXPECT_TRUE(Logged("已全部发送但未能备份，已记入" + h.home.File("log/upload-sent.log")));
    EXPECT_NE(h.home.Read("log/upload-sent.log").find(h.home.File("upload/stuck.mft") + "\t"),
              std::string::npos);

    // The backup is still blocked, so this pass finds the note, counts the file as skipped and
    // sends nothing.
    upload::SendSummary second = Run();
    EXPECT_EQ(h.library.sent.size(), 1u) << "not sent a second time";
    EXPECT_EQ(second.filesSkipped, 1);
    EXPECT_TRUE(Logged("平文件【" + h.home.File("upload/stuck.mft") + "】已全部发送过"));

    // With the obstacle gone the next pass only catches up on the move, and then the note has to
    // go, or it would stand in the way of a later file of that name.
    platform::RemoveFile(h.home.File("backup/" + h.Today()));
    Run();
    EXPECT_EQ(h.library.sent.size(), 1u);
    EXPECT_EQ(h.Files(Dated("backup")), std::vector<std::string>{"stuck.mft"});
    EXPECT_EQ(h.home.Read("log/upload-sent.log"), "") << "forgotten once it has left";

    // a new file of the same name is a new file
    Drop("stuck.mft", sample::MftLine(1) + "\n" + sample::MftLine(1) + "\n");
    // Two more lines on top of the one sent earlier make three.
    Run();
    EXPECT_EQ(h.library.sent.size(), 3u);
}

}  // namespace

namespace {

// A hand-edited or old journal must not make the pass skip lines: a note of the earlier form, naming
// the file by its size and write time alone, sends it whole; a note of a path outside the upload
// directory is refused.
TEST_F(SendPassTest, AnOldFormNoteOrAForeignPathInTheJournalSkipsNoLine) {
    Drop("a.mft", sample::MftLine(1) + "\n");
    platform::FileStatus st;
    ASSERT_EQ(platform::StatNoFollow(h.home.File("upload/a.mft"), st), 0);
    // The first note carries the file's real size and write time, so a pass that honoured the
    // four-field form would take a.mft as sent and skip it. The second has the full set of fields,
    // but its path climbs out of upload/ through "..".
    h.home.Write("log/upload-sent.log", h.home.File("upload/a.mft") + "\t" + std::to_string(st.size) + "\t" +
                                            std::to_string(static_cast<long long>(st.WriteTime())) +
                                            "\t2026/05/06-09:00:00\r\n" + h.home.File("upload/../b.mft") +
                                            "\t1\t2\t0\t5\t1\t0000000000000000\t1\t2026/05/06-09:00:00\r\n");
    Run();
    EXPECT_EQ(h.library.sent.size(), 1u);
    EXPECT_EQ(h.Files(Dated("backup")), std::vector<std::string>{"a.mft"});
    EXPECT_TRUE(Logged("条旧格式记录"));
    EXPECT_TRUE(Logged("中的路径" + h.home.File("upload/../b.mft") + "不在上载目录内，不予采用"));
}

}  // namespace
