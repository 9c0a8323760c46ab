// The send pass over an upload directory as Windows leaves it: a flat file another program holds
// open (not shared at all, or shared while it still writes), and directories deeper than MAX_PATH.
// Whatever Windows refuses, nothing is lost, no line goes twice, and the record says what happened.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "SampleLines.h"
#include "message/Header.h"
#include "settings/SystemSettings.h"
#include "support/HeldFile.h"
#include "upload/PassFakes.h"
#include "upload/SendPass.h"

namespace {

using pass_test::PassHome;

upload::SendSummary RunPass(PassHome& h) {
    upload::SendServices services{h.Transport(), h.signer, h.clock, {}};
    upload::SendSummary summary;
    upload::SendPass(h.station, h.station.Settings, services, &summary);
    return summary;
}

std::vector<std::string> SentLines(const PassHome& h) {
    std::vector<std::string> lines;
    for (const auto& s : h.library.sent) lines.push_back(s.message.substr(message::kHeadLength));
    return lines;
}

// A producer's handle on a file it is still writing: shared for reading and writing, as Windows
// programs usually open one, but not for deleting or renaming.
class WritingProducer {
  public:
    explicit WritingProducer(const std::string& path) {
        handle_ = ::CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    ~WritingProducer() { Close(); }
    WritingProducer(const WritingProducer&) = delete;
    WritingProducer& operator=(const WritingProducer&) = delete;
    bool Open() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close() {
        if (Open()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

TEST(SendPassFilesWin, AFileHeldWithoutSharingStaysWithItsRecordAndGoesOnceLetGo) {
    PassHome h;
    h.home.Write("upload/held.ent", sample::EntLine(false, 1) + "\r\n");
    h.home.Write("upload/free.mft", sample::MftLine(1) + "\r\n");
    upload::SendSummary first;
    {
        testing_support::HeldFile held(h.home.File("upload/held.ent"));
        ASSERT_TRUE(held.Held());
        first = RunPass(h);
    }
    EXPECT_EQ(SentLines(h), std::vector<std::string>{sample::MftLine(1)}) << "the other file went";
    EXPECT_EQ(h.Files("upload"), std::vector<std::string>{"held.ent"}) << "stays for the next pass";
    EXPECT_NE(h.Records().find("HELD.ENT\t上载\t"), std::string::npos) << h.Records();
    EXPECT_NE(h.Records().find("\t打开文件出错\r\n"), std::string::npos) << h.Records();
    EXPECT_EQ(first.filesFailed, 1);
    EXPECT_EQ(first.filesSent, 1);

    upload::SendSummary second = RunPass(h);
    EXPECT_EQ(SentLines(h), (std::vector<std::string>{sample::MftLine(1), sample::EntLine(false, 1)}));
    EXPECT_EQ(second.filesSent, 1);
    EXPECT_TRUE(h.Files("upload").empty());
    EXPECT_EQ(h.Files("backup/" + h.Today()), (std::vector<std::string>{"free.mft", "held.ent"}));
}

TEST(SendPassFilesWin, AFileAProducerStillHoldsIsSentOnceAndMovedWhenLetGo) {
    PassHome h;
    const std::string lines = sample::EntLine(false, 1) + "\r\n" + sample::EntLine(false, 2) + "\r\n";
    h.home.Write("upload/busy.ent", lines);
    WritingProducer producer(h.home.File("upload/busy.ent"));
    ASSERT_TRUE(producer.Open());
    upload::SendSummary first = RunPass(h);
    const std::vector<std::string> both = {sample::EntLine(false, 1), sample::EntLine(false, 2)};
    EXPECT_EQ(SentLines(h), both);
    // Windows refuses to rename a file open without FILE_SHARE_DELETE: it stays, noted as sent whole
    EXPECT_EQ(h.Files("upload"), std::vector<std::string>{"busy.ent"});
    EXPECT_EQ(h.home.Read("upload/busy.ent"), lines) << "nothing of it lost";
    EXPECT_NE(h.home.Read("log/upload-sent.log").find(h.home.File("upload/busy.ent") + "\t"),
              std::string::npos)
        << h.DayLog();

    producer.Close();
    upload::SendSummary second = RunPass(h);
    EXPECT_EQ(SentLines(h), both) << "no line goes twice";
    EXPECT_EQ(second.filesSkipped, 1);
    EXPECT_EQ(h.Files("backup/" + h.Today()), std::vector<std::string>{"busy.ent"});
    EXPECT_TRUE(h.Files("upload").empty());
    EXPECT_EQ(h.home.Read("log/upload-sent.log"), "") << "forgotten once it has left";
    EXPECT_EQ(first.filesSent + second.filesSent, 1) << "counted once";
}

TEST(SendPassFilesWin, FilesWhosePathsPassMaxPathAreFoundSentAndBackedUp) {
    PassHome h;
    // as deep as a directory setting holds (settings::kDirWidth): the dated backup's files pass MAX_PATH
    std::string deep = h.home.Path();
    while (deep.size() + 20 < settings::kDirWidth - 1 - 8) deep += "/" + std::string(19, 'u');
    auto& item = h.station.Settings.Items[0];
    item.UpdownloadPath = deep + "/upload/";
    item.BackupDir = deep + "/backup/";
    item.ErrDir = deep + "/error/";
    ASSERT_LT(item.BackupDir.size(), settings::kDirWidth);
    const std::string backedUp = item.BackupDir + h.Today() + "/DEMO0001.ENT";
    ASSERT_GT(backedUp.size(), static_cast<std::size_t>(MAX_PATH));
    for (const std::string& dir : {item.UpdownloadPath, item.BackupDir, item.ErrDir})
        ASSERT_EQ(platform::CreateDirectories(dir), 0);
    ASSERT_EQ(
        platform::WriteWholeFile(item.UpdownloadPath + "DEMO0001.ENT", sample::EntLine(false, 1) + "\r\n"),
        0);
    upload::SendSummary summary = RunPass(h);
    EXPECT_EQ(summary.filesSent, 1);
    EXPECT_EQ(SentLines(h), std::vector<std::string>{sample::EntLine(false, 1)});
    EXPECT_TRUE(platform::FileExists(backedUp)) << h.DayLog();
    EXPECT_FALSE(platform::FileExists(item.UpdownloadPath + "DEMO0001.ENT"));
}

}  // namespace
