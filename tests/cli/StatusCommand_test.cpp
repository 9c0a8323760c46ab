// stationctl status on demo homes as a monitoring system sees them: a healthy one, one whose last
// pass failed, one with a pass running, and what is no home at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "DemoHome.h"
#include "log/TimeText.h"
#include "platform/PassLock.h"
#include "support/PosixOnly.h"

namespace {

using demo_test::DemoHome;
using testing_support::Outcome;

bool Has(const Outcome& run, const std::string& text) {
    return run.output.find(text) != std::string::npos;
}

TEST(StatusCommand, AHomeWhosePassesWentWellIsOkWithItsCounts) {
    DemoHome demo;
    platform::RemoveFile(demo.File("upload/BAD0001.mft"));  // only good samples: nothing found faulty
    ASSERT_EQ(demo.Run({"send"}).exitCode, 0);
    ASSERT_EQ(demo.Run({"peer", "--once"}).exitCode, 0);
    ASSERT_EQ(demo.Run({"receive"}).exitCode, 0);
    std::size_t delivered = demo.Files("download").size();
    ASSERT_GT(delivered, 0u);

    auto text = demo.Run({"status"});
    EXPECT_EQ(text.exitCode, 0) << text.output;
    EXPECT_TRUE(Has(text, "STATION OK - healthy")) << text.output;
    EXPECT_TRUE(Has(text, "send pass: not running; last ok ")) << text.output;
    EXPECT_TRUE(Has(text, "flat files waiting: 0")) << text.output;
    EXPECT_TRUE(Has(text, "receipt files delivered today: " + std::to_string(delivered))) << text.output;

    // --json, from another directory with the home named: what a monitoring system runs
    demo.Write("upload/LATE0001.trn",
               demo.Read("backup/" + logs::FormatToday(platform::DefaultClock()) + "/DEMO0001.trn"));
    auto json = demo.Run({"status", "--json", demo.Dir()});
    EXPECT_EQ(json.exitCode, 0) << json.output;
    EXPECT_TRUE(Has(json, "{\"state\":\"OK\",\"code\":0,\"home\":\"" +
                              demo.Dir().substr(0, demo.Dir().size() - 1) + "\""))
        << json.output;
    EXPECT_TRUE(Has(
        json, "\"receive\":{\"expected\":true,\"running\":false,\"holder\":\"\",\"last\":{\"result\":\"ok\""))
        << json.output;
    EXPECT_TRUE(Has(json, "\"filesWaiting\":1,")) << json.output;
    EXPECT_TRUE(Has(json, "\"receiptsDeliveredToday\":" + std::to_string(delivered) + ",")) << json.output;
    EXPECT_TRUE(Has(json, "\"problems\":[]}")) << json.output;
}

TEST(StatusCommand, ALastPassThatFailedIsCriticalAndOneThatFoundFaultsAWarning) {
    DemoHome demo;
    auto faults = demo.Run({"send"});  // the faulty sample manifest is refused
    ASSERT_EQ(faults.exitCode, 1);
    auto warning = demo.Run({"status"});
    EXPECT_EQ(warning.exitCode, 1) << warning.output;
    EXPECT_TRUE(Has(warning, "STATION WARNING - the last send pass found faults: 4 sent, 1 failed"))
        << warning.output;
    EXPECT_TRUE(Has(warning, "last failure today: BAD0001.MFT\t")) << warning.output;

    // the flat files cannot leave the upload directory: the backup directory is a file
    for (const char* name : {"DEMO0001.cop", "DEMO0001.ent", "DEMO0001.mft", "DEMO0001.trn"})
        platform::CopyFile(STATION_SOURCE_DIR "/demo/upload/" + std::string(name),
                           demo.File("upload/") + name, true);
    std::filesystem::remove_all(demo.File("backup"));
    demo.Write("backup", "not a directory");
    ASSERT_EQ(demo.Run({"send"}).exitCode, 3) << "a directory of the passes cannot be written";
    auto critical = demo.Run({"status", "--json"});
    EXPECT_EQ(critical.exitCode, 2) << critical.output;
    EXPECT_TRUE(Has(critical, "\"state\":\"CRITICAL\"")) << critical.output;
    EXPECT_TRUE(Has(critical, "\"last\":{\"result\":\"failed\"")) << critical.output;
    EXPECT_TRUE(Has(critical, "the last send pass failed: 4 sent, 0 failed, 4 not moved")) << critical.output;
}

TEST(StatusCommand, APassRunningIsNamedWithItsHolderAndTheAgeOfPassesIsCheckedOnRequest) {
    DemoHome demo;
    auto never = demo.Run({"status", "--max-age", "3600"});
    EXPECT_EQ(never.exitCode, 2) << "no pass has ever ended: the service does not run\n" << never.output;
    EXPECT_TRUE(Has(never, "no send pass has ended in this home")) << never.output;

    ASSERT_EQ(demo.Run({"receive"}).exitCode, 0);
    platform::PassLock lock;  // a send pass that runs now
    ASSERT_EQ(lock.Acquire(platform::PassLockPath(demo.Dir(), platform::PassKind::Send), 0), 0);
    auto running = demo.Run({"status", "--max-age", "3600"});
    EXPECT_EQ(running.exitCode, 0) << "a pass that runs now is no problem\n" << running.output;
    EXPECT_TRUE(Has(running, "send pass: running (pid=" + std::to_string(::getpid()) + " program="))
        << running.output;
    auto json = demo.Run({"status", "--json"});
    EXPECT_TRUE(Has(json, "\"send\":{\"expected\":true,\"running\":true,\"holder\":\"pid=")) << json.output;
    EXPECT_TRUE(Has(json, "\"running\":false,\"holder\":\"\",\"last\":{\"result\":\"ok\"")) << json.output;
    lock.Release();
    auto released = demo.Run({"status", "--max-age", "3600"});
    EXPECT_EQ(released.exitCode, 2) << "the lock given back and still no send pass ended\n"
                                    << released.output;
}

TEST(StatusCommand, WhatIsNoHomeOrNoUsageIsUnknownAndAHomeThatCannotLoadItsSettingsCritical) {
    testing_support::TempHome notHome;
    auto run = testing_support::RunStationctl(notHome, {"status"});
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_TRUE(Has(run, "STATION UNKNOWN - ")) << run.output;
    EXPECT_EQ(testing_support::RunStationctl(notHome, {"status", "--max-age", "soon"}).exitCode, 3);

    // a home whose settings cannot be loaded cannot run: critical
    platform::CreateDirectories(notHome.File("config"));
    platform::WriteWholeFile(notHome.File("config/config.ini"), "[SYSTEM]\r\n");
    auto broken = testing_support::RunStationctl(notHome, {"status"});
    EXPECT_EQ(broken.exitCode, 2) << broken.output;
    EXPECT_TRUE(Has(broken, "STATION CRITICAL - the settings of the home cannot be loaded")) << broken.output;
    auto help = testing_support::RunStationctl(notHome, {"status", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Has(help, "0 OK; 1 WARNING")) << help.output;
}

}  // namespace

// A port.cer others may write could have been swapped for an attacker's: status says so before a
// receipt is lost, and the receive pass takes nothing until it is mended.
TEST(StatusCommand, APortCerOthersMayWriteIsCriticalAndNoReceiptIsTaken) {
    POSIX_ONLY("file mode bits");
    DemoHome demo;
    platform::RemoveFile(demo.File("upload/BAD0001.mft"));
    ASSERT_EQ(demo.Run({"send"}).exitCode, 0);
    ASSERT_EQ(demo.Run({"peer", "--once"}).exitCode, 0);
    ASSERT_EQ(::chmod(demo.File("port.cer").c_str(), 0666), 0);

    auto status = demo.Run({"status"});
    EXPECT_EQ(status.exitCode, 2) << status.output;
    EXPECT_TRUE(Has(status, "port.cer is not trusted, no receipt is taken")) << status.output;
    auto receive = demo.Run({"receive"});
    EXPECT_EQ(receive.exitCode, 1) << receive.output;
    EXPECT_TRUE(demo.Files("download").empty());

    ASSERT_EQ(::chmod(demo.File("port.cer").c_str(), 0644), 0);
    EXPECT_EQ(demo.Run({"receive"}).exitCode, 0) << "the receipts waited on the queue";
    EXPECT_FALSE(demo.Files("download").empty());
}
