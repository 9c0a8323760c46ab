// A send and a receive pass write and read everything below the home they are given, wherever the
// process stands: nothing of a home is found through the current directory.
#include <gtest/gtest.h>

#include "ReceiptMessages.h"
#include "download/DownloadReceipts.h"
#include "download/PassRecord.h"
#include "log/TimeText.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "upload/PassFakes.h"
#include "upload/PassServices.h"
#include "upload/SampleLines.h"
#include "upload/SendPass.h"
#include "upload/SendPassRecord.h"

namespace {

// Bare names, not paths, in whatever order the search gives them; the last check uses them to tell
// which stray file turned up.
std::vector<std::string> NamesIn(const std::string& dir) {
    std::vector<platform::FileInfo> found;
    platform::FindFiles(dir, "*", found);
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.name);
    return names;
}

}  // namespace

TEST(PassesInTheirHome, APassRunElsewhereWritesAndReadsOnlyBelowItsHome) {
    pass_test::PassHome h;
    testing_support::TempHome elsewhere;
    // Kept so the process can be put back: the current directory belongs to the whole process, so
    // later tests in the same binary would inherit the change.
    const std::string previous = platform::GetCurrentDirectory();
    // An ASSERT, since without the move the rest would prove nothing. The checks up to the move
    // back are EXPECTs, so a failed one doesn't return early and skip the restore.
    ASSERT_EQ(platform::SetCurrentDirectory(elsewhere.Path()), 0);
    const platform::HomeLayout home(h.station.HomeDir);
    const platform::LocalTime today = h.clock.LocalNow();
    h.home.Write("upload/one.mft", sample::MftLine(1) + "\r\n");

    // Taken before the pass runs, because the record written afterwards needs the start time.
    const std::string sendStarted = logs::FormatNow(h.clock);
    upload::SendServices send{h.Transport(), h.signer, h.clock, {}};
    upload::SendSummary sent;
    EXPECT_EQ(upload::SendPass(h.station, h.station.Settings, send, &sent), 0);
    EXPECT_EQ(upload::RecordSendPass(h.station.HomeDir, h.clock, sendStarted, sent), 0);
    EXPECT_EQ(sent.filesSent, 1);

    // One message is queued for ENT201, so the receive pass should count one stored and leave one
    // file under download.
    h.library.config["ENT201/SignType"] = "1";
    h.library.incoming = {receipt_test::Message("ENT201", receipt_test::Body("a receipt"))};
    const std::string receiveStarted = logs::FormatNow(h.clock);
    download::ReceiveServices receive{h.Transport(), h.clock, {}};
    download::ReceiveSummary received;
    EXPECT_EQ(download::DownloadReceipts(h.station, h.station.Settings, receive, &received), 0);
    EXPECT_EQ(download::RecordReceivePass(h.station.HomeDir, h.clock, receiveStarted, received), 0);
    EXPECT_EQ(received.stored, 1);

    // Moves back while elsewhere still exists; its contents are listed further down.
    ASSERT_EQ(platform::SetCurrentDirectory(previous), 0);
    for (const std::string& file :
         {home.DayLog("MFT", today), home.RecordFile("MFT", today), home.CheckLog(today),
          home.LastOutcome(platform::PassKind::Send), home.LastOutcome(platform::PassKind::Receive)})
        EXPECT_TRUE(platform::FileExists(file)) << file;
    EXPECT_EQ(h.FilesOnly("download").size(), 1u);
    // The key file must resolve to a full path under the home, not a relative one.
    EXPECT_EQ(upload::StationCard(h.station).keyFile, h.home.File("card/card.key"));
    // The streamed message is evaluated only on failure, when the list has at least one name, so
    // index 0 is valid there.
    EXPECT_TRUE(NamesIn(elsewhere.Path()).empty())
        << "written in the current directory: " << NamesIn(elsewhere.Path())[0];
}
