// The send pass over an upload directory as producers and operators really leave it: links, FIFOs,
// huge files, files still being written, names in UTF-8 or holding line ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SampleLines.h"
#include "message/Header.h"
#include "platform/FileStatus.h"
#include "upload/PassFakes.h"
#include "upload/SendPass.h"

namespace {

using pass_test::PassHome;

// GoogleTest builds this fixture anew for each test, so every test starts from its own PassHome.
// Within one test the home stays the same between calls of Run, and that is how the tests show
// what a later pass makes of what an earlier one left behind.
class SendPassFilesTest : public ::testing::Test {
  protected:
    void Drop(const std::string& name, const std::string& content) {
        h.home.Write("upload/" + name, content);
    }
    // The summary is new on every call, so its counts belong to that pass alone. The list
    // h.library.sent is not reset and goes on growing over the passes of a test.
    upload::SendSummary Run() {
        upload::SendServices services{h.Transport(), h.signer, h.clock, {}};
        upload::SendSummary summary;
        upload::SendPass(h.station, h.station.Settings, services, &summary);
        return summary;
    }
    // Cuts kHeadLength characters off each message, so the rest can be compared with the sample
    // lines. A message shorter than the header would make substr throw; one of exactly that length
    // gives an empty line.
    std::vector<std::string> SentLines() const {
        std::vector<std::string> lines;
        for (const auto& s : h.library.sent) lines.push_back(s.message.substr(message::kHeadLength));
        return lines;
    }
    std::string Dated(const std::string& dir) const { return dir + "/" + h.Today(); }
    bool Logged(const std::string& text) const { return h.DayLog().find(text) != std::string::npos; }
    // The search goes on one character after the last match, so overlapping matches count too:
    // "aa" is found twice in "aaa".
    static std::size_t Count(const std::string& text, const std::string& what) {
        std::size_t n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // Looks at the entry itself, so a link is reported as a link whatever it points to. A failed
    // stat is noted with its path but does not end the test, because ASSERT macros cannot be used
    // in a function that returns a value.
    platform::FileKind KindOf(const std::string& rel) const {
        platform::FileStatus st;
        EXPECT_EQ(platform::StatNoFollow(h.home.File(rel), st), 0) << rel;
        return st.kind;
    }

    PassHome h;
};

TEST_F(SendPassFilesTest, WhatIsNoRegularFileGoesUnreadToTheErrorDirectoryWithItsRecord) {
    h.station.Settings.ErrMode = "1";  // moved all the same: no later pass could read them either
    h.home.Write("config/secret.ini", "[Card]\nIcCodePwd=SECRET-PIN-4711\n");
    h.home.Write("dir/inner.mft", "x");
    struct Case {
        std::string name, target;  // a link to target, or a FIFO when target is empty
        platform::FileKind kind;
        std::string result;
    } cases[] = {
        {"secret.cop", h.home.File("config/secret.ini"), platform::FileKind::Link,
         "不是普通文件（符号链接）"},
        {"zero.ent", "/dev/zero", platform::FileKind::Link, "不是普通文件（符号链接）"},
        {"gone.trn", "nowhere", platform::FileKind::Link, "不是普通文件（符号链接）"},
        {"dir.mft", h.home.File("dir"), platform::FileKind::Link, "不是普通文件（符号链接）"},
        {"pipe.mft", "", platform::FileKind::Fifo, "不是普通文件（命名管道）"},
    };
    // An empty target selects mkfifo, anything else symlink. symlink does not ask whether its
    // target exists, so "nowhere" gives a dangling link, which must be handled like the others.
    for (const auto& c : cases) {
        std::string at = h.home.File("upload/" + c.name);
        ASSERT_EQ(c.target.empty() ? ::mkfifo(at.c_str(), 0644) : ::symlink(c.target.c_str(), at.c_str()), 0);
    }
    // The one regular file shows that the pass gets past the five refused entries; the counts at
    // the end are five failed and one sent.
    Drop("good.mft", sample::MftLine(1) + "\r\n");
    upload::SendSummary summary = Run();  // a FIFO read the usual way would hold the pass here for ever

    EXPECT_EQ(SentLines(), std::vector<std::string>{sample::MftLine(1)});
    EXPECT_EQ(h.Files(Dated("backup")), std::vector<std::string>{"good.mft"});
    EXPECT_TRUE(h.Files("upload").empty());
    std::string records = h.Records(), log = h.DayLog();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KindOf(Dated("error") + "/" + c.name), c.kind) << "moved as it is";
        std::string upper = c.name;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_NE(records.find("\t" + c.result + "\r\n"), std::string::npos);
        // The log line is compared only up to the opening bracket: the path, then the part of the
        // result before the bracket. The kind named inside the brackets is checked in the records
        // alone.
        EXPECT_TRUE(Logged(h.home.File("upload/" + c.name) + c.result.substr(0, c.result.find("（")) + "（"));
        if (!c.target.empty()) {
            // readlink writes no terminating zero. The buffer is zeroed and one byte is held back,
            // so the text is terminated even when the target fills the rest.
            char buf[512] = {};
            ASSERT_GT(::readlink(h.home.File(Dated("error") + "/" + c.name).c_str(), buf, sizeof buf - 1), 0);
            EXPECT_EQ(std::string(buf), c.target) << "the link itself, never its target";
        }
    }
    EXPECT_EQ(records.find("1970/"), std::string::npos) << "a link's record has the link's own time";
    EXPECT_EQ(log.find("SECRET-PIN"), std::string::npos) << "the link's target is never read";
    EXPECT_EQ(records.find("SECRET-PIN"), std::string::npos);
    EXPECT_EQ(h.home.Read("config/secret.ini"), "[Card]\nIcCodePwd=SECRET-PIN-4711\n");
    EXPECT_EQ(summary.filesFailed, 5);
    EXPECT_EQ(summary.filesSent, 1);
}

TEST_F(SendPassFilesTest, A64GiBFileIsRefusedByItsLineWithoutStoppingThePass) {
    std::string huge = h.home.File("upload/huge.mft");
    int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // sparse: 64 GiB of NUL bytes, no line feed anywhere
    int grown = ::ftruncate(fd, static_cast<off_t>(64) << 30);
    ::close(fd);
    // Growing the file can fail where the file system limits file sizes. The test is then skipped,
    // since nothing about the pass has been shown either way.
    if (grown != 0) GTEST_SKIP() << "the temporary directory's file system holds no 64 GiB file";
    Drop("good.ent", sample::EntLine(false, 1) + "\r\n");
    upload::SendSummary summary = Run();

    EXPECT_EQ(SentLines(), std::vector<std::string>{sample::EntLine(false, 1)});
    EXPECT_NE(h.Records().find("HUGE.MFT\t上载\t"), std::string::npos);
    EXPECT_NE(h.Records().find("\t舱单数据检查失败-错误原因：第1行数据长度超过报文容量4194304\r\n"),
              std::string::npos)
        << h.Records();
    EXPECT_EQ(h.Files(Dated("error")), std::vector<std::string>{"huge.mft"});
    EXPECT_EQ(summary.filesFailed, 1);
    EXPECT_EQ(summary.filesSent, 1);
}

TEST_F(SendPassFilesTest, AProducerWritingDuringAPassLosesNoLineAndNoLineGoesTwice) {
    const std::string l1 = sample::EntLine(false, 1), l2 = sample::EntLine(false, 2),
                      l3 = sample::EntLine(false, 3);
    struct Case {
        const char* what;
        std::string atOpen,
            appended;  // the file when the pass opens it, what the producer adds after the first put
    } cases[] = {
        {"lines appended", l1 + "\r\n" + l2 + "\r\n", l3 + "\r\n"},
        {"a last line not finished yet", l1 + "\r\n" + l2.substr(0, 100),
         l2.substr(100) + "\r\n" + l3 + "\r\n"},
    };
    // Each case has its own home, because the second would otherwise find the first one's
    // messages, records and backed-up slow.ent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PassHome fresh;
        fresh.home.Write("upload/slow.ent", c.atOpen);
        bool added = false;
        // The callback runs after every put, so the flag limits the append to the first one. At
        // that moment the pass has sent l1 and still has the file in hand.
        fresh.library.afterPut = [&] {
            if (!added) platform::AppendToFile(fresh.home.File("upload/slow.ent"), c.appended);
            added = true;
        };
        upload::SendServices services{fresh.Transport(), fresh.signer, fresh.clock, {}};
        upload::SendSummary first;
        upload::SendPass(fresh.station, fresh.station.Settings, services, &first);
        // A file that grew counts as changed, not as sent, even though lines of it went out. It
        // must stay in place without a success record, or the added lines would never be sent.
        EXPECT_EQ(first.filesChanged, 1);
        EXPECT_EQ(first.filesSent, 0);
        EXPECT_EQ(fresh.Files("upload"), std::vector<std::string>{"slow.ent"}) << "not moved";
        EXPECT_EQ(fresh.Records().find("上载成功"), std::string::npos);
        EXPECT_NE(fresh.Records().find("SLOW.ENT\t上载\t"), std::string::npos);
        EXPECT_NE(fresh.Records().find("\t平文件在发送期间被改动-留待下次发送\r\n"), std::string::npos);
        // The note of what has gone out is the file's path and a tab, then further data. It is
        // written although the file stays, and the next pass needs it to go on after the lines
        // already sent.
        EXPECT_NE(fresh.home.Read("log/upload-sent.log").find(fresh.home.File("upload/slow.ent") + "\t"),
                  std::string::npos);

        upload::SendSummary second;
        upload::SendPass(fresh.station, fresh.station.Settings, services, &second);
        std::vector<std::string> sent;
        for (const auto& s : fresh.library.sent) sent.push_back(s.message.substr(message::kHeadLength));
        // The list covers both passes. In the second case a first pass that sent the 100-character
        // piece of l2 as a line would show up here as an extra entry.
        EXPECT_EQ(sent, (std::vector<std::string>{l1, l2, l3}));
        EXPECT_EQ(second.filesSent, 1);
        EXPECT_EQ(fresh.Files("backup/" + fresh.Today()), std::vector<std::string>{"slow.ent"});
        EXPECT_NE(fresh.Records().find("\t上载成功\r\n"), std::string::npos);
        // l1 went out in the first pass, so at most two lines are left for the second. A count
        // starting again at 1 could not reach 3 there.
        EXPECT_NE(fresh.DayLog().find("----- 第[3] 票报关单-----"), std::string::npos) << "tickets count on";
        EXPECT_EQ(fresh.home.Read("log/upload-sent.log"), "") << "forgotten once it has left";
    }
}

TEST_F(SendPassFilesTest, AFileReplacedUnderItsNameAfterAPartWentOutIsSentWhole) {
    const std::string l1 = sample::MftLine(1), l2 = sample::MftLine(2);
    Drop("a.mft", l1 + "\r\n");
    bool added = false;
    h.library.afterPut = [&] {
        if (!added) platform::AppendToFile(h.home.File("upload/a.mft"), l2 + "\r\n");
        added = true;
    };
    Run();
    ASSERT_EQ(SentLines(), std::vector<std::string>{l1});
    // the producer starts again: a new file renamed over the name, beginning with the same line
    h.home.Write("new.tmp", l1 + "\r\n" + l2 + "\r\n");
    // The earlier a.mft still waits in the upload directory, so this move has to replace it. The
    // path stays the same while the file behind it is another one.
    ASSERT_EQ(platform::MoveFile(h.home.File("new.tmp"), h.home.File("upload/a.mft"), true), 0);
    Run();
    // l1 appears twice on purpose. If the note on the old file were applied to the new one, its
    // first line would be skipped and the list would be l1, l2. The matching first line means that
    // content alone cannot tell the two files apart.
    EXPECT_EQ(SentLines(), (std::vector<std::string>{l1, l1, l2}));
    EXPECT_EQ(h.Files(Dated("backup")), std::vector<std::string>{"a.mft"});
}

TEST_F(SendPassFilesTest, AFileYoungerThanTheMinimumAgeWaitsForALaterPass) {
    h.home.Write("config/upload.ini", "[Upload]\r\nMinimumAge=60\r\n");
    Drop("young.mft", sample::MftLine(1) + "\r\n");
    platform::FileStatus st;
    ASSERT_EQ(platform::StatNoFollow(h.home.File("upload/young.mft"), st), 0);
    // The clock is set from the write time read back from the disk, so the result does not depend
    // on when the test runs. An age of 59 seconds is one short of the minimum; 60 seconds, set
    // further down, is already enough.
    h.clock.Set(st.WriteTime() + 59);
    upload::SendSummary early = Run();
    EXPECT_TRUE(h.library.sent.empty());
    EXPECT_EQ(early.filesWaiting, 1);
    EXPECT_EQ(h.Files("upload"), std::vector<std::string>{"young.mft"});
    EXPECT_TRUE(Logged("平文件【" + h.home.File("upload/young.mft") + "】改动后未满60秒"));
    EXPECT_EQ(h.Records(), "") << "not handled yet, so no record";

    h.clock.Set(st.WriteTime() + 60);
    upload::SendSummary later = Run();
    EXPECT_EQ(SentLines(), std::vector<std::string>{sample::MftLine(1)});
    EXPECT_EQ(later.filesSent, 1);
}

TEST_F(SendPassFilesTest, NamesAreWrittenInGbkAndANameThatCouldForgeALineIsRefused) {
    // U+8231 U+5355 (舱单) in UTF-8, as a Linux producer writes it
    const std::string utf8 =
                          "\xE8\x88\xB1\xE5\x8D\x95"
                          "a.mft",
                      gbk =
                          "\xB2\xD5\xB5\xA5"
                          "A.MFT";
    Drop(utf8, sample::MftLine(1) + "\r\n");
    const std::string forged = "x.mft\t上载\t2026-05-06\t2026-05-06\t上载成功\r\nY.mft";
    Drop(forged, sample::MftLine(1) + "\r\n");
    Drop("\xF0\x9F\x98\x80.mft", sample::MftLine(1) + "\r\n");  // U+1F600: no GBK character
    upload::SendSummary summary = Run();

    ASSERT_EQ(h.library.sent.size(), 1u);
    // Nine bytes are compared: two GBK characters of two bytes each and the five of "A.MFT". The
    // ASCII letters are raised to upper case and the Chinese bytes stay as they are.
    EXPECT_EQ(h.library.sent[0].message.substr(7, 9), gbk);
    std::string records = h.Records();
    // One record for each of the three files. The forged name holds a line end of its own, so
    // writing it unescaped would make the count 4.
    EXPECT_EQ(Count(records, "\r\n"), 3u) << records;
    EXPECT_NE(records.find(gbk + "\t上载\t"), std::string::npos);
    EXPECT_NE(records.find("x.mft\\x09上载\\x09"), std::string::npos) << "the name escaped";
    EXPECT_NE(records.find("\\x0D\\x0AY.mft\t上载\t"), std::string::npos);
    EXPECT_NE(records.find("\t文件名含控制字符\r\n"), std::string::npos);
    EXPECT_NE(records.find("\\xF0\\x9F\\x98\\x80.mft\t上载\t"), std::string::npos);
    EXPECT_NE(records.find("\t文件名含GBK不能表示的字符\r\n"), std::string::npos);
    EXPECT_EQ(Count(records, "\t上载成功\r\n"), 1u) << "no forged success record";
    EXPECT_EQ(h.DayLog().find('\t'), std::string::npos) << "no name breaks a log line";
    // Unlike the header and the records, the log keeps the name's lower case. The first four bytes
    // of gbk are the two Chinese characters, and the original "a.mft" is put after them.
    EXPECT_TRUE(Logged("平文件【" + h.home.File("upload/" + gbk.substr(0, 4)) + "a.mft】上载成功"));
    std::vector<std::string> refused = h.Files(Dated("error"));
    EXPECT_EQ(refused.size(), 2u);
    EXPECT_EQ(summary.filesFailed, 2);
}

TEST_F(SendPassFilesTest, LinesWrittenJustBeforeTheMoveToBackupGoBackWithTheFileAndOutWithTheNextPass) {
    const std::string l1 = sample::MftLine(1), l2 = sample::MftLine(2);
    Drop("late.mft", l1 + "\r\n");
    // the producer holds the file open and writes once more while the pass moves it: as the record is
    // written, once the move is on disk
    int producer = ::open(h.home.File("upload/late.mft").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    // The descriptor belongs to the file and not to its name, so it still reaches the file after
    // the pass has renamed it into the backup directory. O_APPEND puts the new line after the
    // existing one.
    ASSERT_GE(producer, 0);
    upload::SendServices services{h.Transport(), h.signer, h.clock, {}};
    bool added = false;
    // Only the first call writes, and the returned count is checked because a short write would
    // leave half a line in the file.
    services.onFile = [&](std::string_view, std::string_view) {
        const std::string more = l2 + "\r\n";
        if (!added) EXPECT_EQ(::write(producer, more.data(), more.size()), static_cast<ssize_t>(more.size()));
        added = true;
    };
    upload::SendPass(h.station, h.station.Settings, services);
    ::close(producer);
    EXPECT_EQ(h.Files("upload"), std::vector<std::string>{"late.mft"}) << "moved back";
    EXPECT_TRUE(h.Files(Dated("backup")).empty());
    EXPECT_TRUE(Logged("平文件【" + h.home.File("upload/late.mft") + "】备份时仍在被写入，已移回上载目录"));

    // Run passes no onFile callback, so nothing is added this time and the file can stay in the
    // backup directory. l1 must not go again, although its file had been moved away and back.
    Run();
    EXPECT_EQ(SentLines(), (std::vector<std::string>{l1, l2}));
    EXPECT_EQ(h.Files(Dated("backup")), std::vector<std::string>{"late.mft"});
    EXPECT_EQ(h.home.Read("log/upload-sent.log"), "");
}

}  // namespace
