// stationctl status on demo homes as a monitoring system sees them: a healthy one, one whose last
// pass failed, one with a pass running, faults that outlast later passes, outside text in its
// output, a home it may not read, and what is no home at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>

#include "DemoHome.h"
#include "log/TimeText.h"
#include "platform/HomeLayout.h"
#include "platform/PassLock.h"
#include "platform/SharedLibrary.h"
#include "support/PosixOnly.h"

namespace {

using demo_test::DemoHome;
using testing_support::Outcome;

// Brings a home into a known state, runs the status command on it as a separate program, and
// checks the exit code together with the text or JSON printed. The codes expected are 0 for OK, 1
// for a warning, 2 for critical and 3 for unknown. The states come from real send, peer and
// receive runs, from files changed by hand, or from a pass lock held by the test itself. The order
// of steps matters, since a status run reports what the steps before it left in the home.
bool Has(const Outcome& run, const std::string& text) {
    return run.output.find(text) != std::string::npos;
}

std::string FirstLine(const Outcome& run) {
    return run.output.substr(0, run.output.find('\n'));
}

// Every file below `dir` with its size and time of last change.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        std::error_code ec;
        auto size = e.is_regular_file(ec) ? e.file_size(ec) : 0;
        files[e.path().generic_string()] =
            std::to_string(size) + "@" + std::to_string(e.last_write_time(ec).time_since_epoch().count());
    }
    return files;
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
    EXPECT_TRUE(Has(text, "STATION OK - healthy | waiting=0;;;0; delivered_today=" +
                              std::to_string(delivered) + ";;;0; send_age="))
        << text.output;
    EXPECT_TRUE(Has(text, "send pass: not running; last ok ")) << text.output;
    EXPECT_TRUE(Has(text, "flat files waiting: 0")) << text.output;
    EXPECT_TRUE(Has(text, "receipt files delivered today: " + std::to_string(delivered))) << text.output;
    // which MQ carried the messages, as the pass recorded it: here the stand-in the demo home allows
    const std::string standIn = platform::SharedLibraryFileName("mqstandin");
    EXPECT_TRUE(
        std::regex_search(text.output, std::regex("\nreceive pass MQ library: [^\n]*" + standIn + "\n")))
        << text.output;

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
    EXPECT_TRUE(std::regex_search(json.output, std::regex("\"mqLibrary\":\"[^\"]*" + standIn + "\"")))
        << json.output;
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
    EXPECT_TRUE(Has(warning, "last failure today: BAD0001.MFT; ")) << warning.output;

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

    // Gives the receive pass a fresh outcome, so that what --max-age finds below depends on the
    // send pass alone.
    ASSERT_EQ(demo.Run({"receive"}).exitCode, 0);
    platform::PassLock lock;  // a send pass that runs now
    ASSERT_EQ(lock.Acquire(platform::PassLockPath(demo.Dir(), platform::PassKind::Send), 0), 0);
    auto running = demo.Run({"status", "--max-age", "3600"});
    EXPECT_EQ(running.exitCode, 0) << "a pass that runs now is no problem\n" << running.output;
    // No send program runs here: the lock alone makes the pass count as running, and the holder
    // named is the process that took it, which is this test.
    EXPECT_TRUE(Has(running, "send pass: running (pid=" + std::to_string(::getpid()) + " program="))
        << running.output;
    auto json = demo.Run({"status", "--json"});
    EXPECT_TRUE(Has(json, "\"send\":{\"expected\":true,\"running\":true,\"holder\":\"pid=")) << json.output;
    // With the send pass shown as running, this text can only come from the receive entry, which
    // has an empty holder and its own last result.
    EXPECT_TRUE(Has(json, "\"running\":false,\"holder\":\"\",\"last\":{\"result\":\"ok\"")) << json.output;
    lock.Release();
    // Giving the lock back turns the answer from 0 to 2 again, so having held it does not count as
    // a pass that ended.
    auto released = demo.Run({"status", "--max-age", "3600"});
    EXPECT_EQ(released.exitCode, 2) << "the lock given back and still no send pass ended\n"
                                    << released.output;
}

TEST(StatusCommand, WhatIsNoHomeOrNoUsageIsUnknownAndAHomeThatCannotLoadItsSettingsCritical) {
    testing_support::TempHome notHome;
    auto run = testing_support::RunStationctl(notHome, {"status"});
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_TRUE(Has(run, "STATION UNKNOWN - ")) << run.output;
    // Bad usage gives 3 here, while the service and trace commands give 2 for it, because 2 from
    // status would read as critical.
    EXPECT_EQ(testing_support::RunStationctl(notHome, {"status", "--max-age", "soon"}).exitCode, 3);

    // a home whose settings cannot be loaded cannot run: critical
    platform::CreateDirectories(notHome.File("config"));
    // The same directory was unknown a moment ago. A config.ini makes it count as a home, but a
    // bare section header is not enough to load the settings from.
    platform::WriteWholeFile(notHome.File("config/config.ini"), "[SYSTEM]\r\n");
    auto broken = testing_support::RunStationctl(notHome, {"status"});
    EXPECT_EQ(broken.exitCode, 2) << broken.output;
    EXPECT_TRUE(Has(broken, "STATION CRITICAL - the settings of the home cannot be loaded")) << broken.output;
    auto help = testing_support::RunStationctl(notHome, {"status", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(Has(help, "0 OK; 1 WARNING")) << help.output;
}

// A refused file stays a WARNING after later passes went well, for the window or until acknowledged;
// the first line carries the numbers as performance data, with the thresholds given.
TEST(StatusCommand, FaultsOutlastLaterPassesUntilTheWindowEndsOrTheyAreAcknowledged) {
    DemoHome demo;
    ASSERT_EQ(demo.Run({"send"}).exitCode, 1);  // the faulty sample manifest is refused
    ASSERT_EQ(demo.Run({"send"}).exitCode, 0);  // nothing left: an empty pass, ok
    auto later = demo.Run({"status"});
    EXPECT_EQ(later.exitCode, 1) << later.output;
    EXPECT_TRUE(Has(later, "STATION WARNING - a send pass found faults at ")) << later.output;
    EXPECT_TRUE(Has(later, " receive_age=U;;;0; ")) << "no receive pass has ended\n" << later.output;
    auto lastOnly = demo.Run({"status", "--window", "0"});
    EXPECT_EQ(lastOnly.exitCode, 0) << "with no window only the last pass counts\n" << lastOnly.output;

    // an acknowledgement older than the fault leaves it standing; --ack takes it
    demo.Write("run/status.ack", "acknowledged=2000/01/01-00:00:00 by=someone\r\n");
    EXPECT_EQ(demo.Run({"status"}).exitCode, 1);
    auto acked = demo.Run({"status", "--ack"});
    EXPECT_EQ(acked.exitCode, 0) << acked.output;
    EXPECT_TRUE(Has(acked, "\nacknowledged: ")) << acked.output;
    EXPECT_EQ(demo.Run({"status"}).exitCode, 0) << "the acknowledgement is kept in the home";

    // the thresholds: files waiting, quarantined today (not yesterday's), ages
    ASSERT_EQ(demo.Run({"receive"}).exitCode, 0);
    demo.Write("upload/LATE0001.trn",
               demo.Read("backup/" + logs::FormatToday(platform::DefaultClock()) + "/DEMO0001.trn"));
    const std::string quarantine = demo.File("quarantine/");
    platform::CreateDirectories(quarantine);
    const std::string today = platform::DayText(platform::DefaultClock().LocalNow());
    demo.Write("quarantine/Q" + today + "000000-000-1.msg", "raw");
    demo.Write("quarantine/Q19991231000000-000-2.msg", "raw");
    const struct {
        std::vector<std::string> options;
        int exitCode;
        std::string perfData;  // part of the first line
    } cases[] = {
        {{}, 0, "| waiting=1;;;0; "},
        {{"--max-waiting", "1"}, 0, "| waiting=1;1;;0; "},
        {{"--max-waiting", "0"}, 1, "| waiting=1;0;;0; "},
        {{"--max-waiting", "0", "--critical-waiting", "0"}, 2, "| waiting=1;0;0;0; "},
        {{"--warning-age", "3600", "--critical-age", "7200"}, 0, " send_age="},
        {{}, 0, " quarantined_today=1;;;0; evidence_index="},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"status"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto run = demo.Run(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE(FirstLine(run).find(c.perfData) != std::string::npos) << run.output;
    }
    auto ages = demo.Run({"status", "--warning-age", "3600", "--critical-age", "7200"});
    EXPECT_TRUE(std::regex_search(
        FirstLine(ages), std::regex(" send_age=[0-9]+s;3600;7200;0; receive_age=[0-9]+s;3600;7200;0; ")))
        << ages.output;
}

// Outside text can neither start performance data nor a line: a refused file named with a '|'.
TEST(StatusCommand, OutsideTextCarriesNoBarNorLineBreak) {
    POSIX_ONLY("a file name with '|', which Windows does not allow");
    DemoHome demo;
    platform::MoveFile(demo.File("upload/BAD0001.mft"), demo.File("upload/X|Y.mft"));
    ASSERT_EQ(demo.Run({"send"}).exitCode, 1);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"status"}, {"status", "--window", "0"}}) {
        auto run = demo.Run(args);
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_TRUE(Has(run, "last failure today: X/Y.MFT; ")) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '|'), 1) << "only the perfdata's own\n"
                                                                            << run.output;
        EXPECT_EQ(run.output.find('\t'), std::string::npos) << run.output;
        EXPECT_NE(FirstLine(run).find(" | waiting="), std::string::npos) << run.output;
    }
    EXPECT_TRUE(Has(demo.Run({"status", "--json"}), "\"lastError\":\"X|Y.MFT\\u0009"))
        << "JSON keeps the text";
}

// A member of the station's group may read the home but not the secret store: status needs it not,
// and leaves nothing behind, neither in the home nor where it is started (not the log line of
// settings that cannot be loaded).
TEST(StatusCommand, ReadsNoSecretAndWritesNothing) {
    DemoHome demo;
    ASSERT_EQ(demo.Run({"send"}).exitCode, 1);
    const std::string secret = platform::HomeLayout(demo.Dir()).SecretFile();
    std::filesystem::remove(secret);
    platform::CreateDirectories(secret);  // no reader gets anything out of it, not even root
    testing_support::TempHome elsewhere;
    // the home and the directory it is run in as they were, but for the output of the run
    auto unchanged = [&](const std::map<std::string, std::string>& home,
                         std::map<std::string, std::string> where) {
        auto now = Snapshot(elsewhere.Path());
        for (auto* files : {&where, &now})
            for (auto it = files->begin(); it != files->end();)
                it =
                    it->first.find("stationctl-out-") != std::string::npos ? files->erase(it) : std::next(it);
        EXPECT_EQ(Snapshot(demo.Dir()), home);
        EXPECT_EQ(now, where);
    };
    auto home = Snapshot(demo.Dir()), where = Snapshot(elsewhere.Path());
    auto run = testing_support::RunStationctl(elsewhere, {"status", demo.Dir()});
    EXPECT_EQ(run.exitCode, 1) << "the faults of the send pass, and no failure to load the settings\n"
                               << run.output;
    EXPECT_TRUE(Has(run, "STATION WARNING - the last send pass found faults")) << run.output;
    unchanged(home, where);

    // settings that cannot be read, which a pass would log
    std::filesystem::remove(demo.File("config/config.ini"));
    platform::CreateDirectories(demo.File("config/config.ini"));
    home = Snapshot(demo.Dir());
    auto broken = testing_support::RunStationctl(elsewhere, {"status", demo.Dir()});
    EXPECT_EQ(broken.exitCode, 2) << broken.output;
    EXPECT_TRUE(Has(broken, "STATION CRITICAL - the settings of the home cannot be loaded")) << broken.output;
    unchanged(home, where);
}

// Whoever may not read the home gets UNKNOWN with that cause, not "no home".
TEST(StatusCommand, AHomeThatMayNotBeReadIsUnknownWithTheCause) {
#ifdef _WIN32
    GTEST_SKIP() << "POSIX only: file modes, another user";
#else
    DemoHome demo;
    Outcome run;
    if (::geteuid() == 0) {  // root reads anything: the check runs as nobody, in a home of root's alone
        ::chmod(demo.Dir().c_str(), 0700);
        testing_support::TempHome elsewhere;
        platform::ProcessSpec spec;
        spec.argv = {
            "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", testing_support::kStationctl,
            "status",  demo.Dir()};
        spec.outputFile = elsewhere.File("out.txt");
        ASSERT_EQ(platform::RunAndWait(spec, 60000, run.exitCode), 0);
        platform::ReadWholeFile(spec.outputFile, run.output);
    } else {
        ::chmod(demo.File("config").c_str(), 0);
        run = demo.Run({"status"});
        ::chmod(demo.File("config").c_str(), 0755);
    }
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_TRUE(Has(run, "STATION UNKNOWN - " + demo.File("config/config.ini") +
                             " cannot be read: " + platform::ErrorText(EACCES)))
        << run.output;
#endif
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

// The logs at their limit: receiving stops, which status shows before the queue fills up.
TEST(StatusCommand, LogsAtTheirLimitAreCriticalAndTheReceivePassTakesNothing) {
    DemoHome demo;
    platform::RemoveFile(demo.File("upload/BAD0001.mft"));
    ASSERT_EQ(demo.Run({"send"}).exitCode, 0);
    ASSERT_EQ(demo.Run({"peer", "--once"}).exitCode, 0);
    demo.Write("config/VOZUririv.ini", demo.Read("config/VOZUririv.ini") + "[Limits]\r\nLogLimitMiB=1\r\n");
    demo.Write("log/old.log", std::string(1 << 20, 'x'));
    auto status = demo.Run({"status"});
    EXPECT_EQ(status.exitCode, 2) << status.output;
    EXPECT_TRUE(Has(status, "no receipt is taken until room is made")) << status.output;
    EXPECT_EQ(demo.Run({"receive"}).exitCode, 1);
    EXPECT_TRUE(demo.Files("download").empty());
    platform::RemoveFile(demo.File("log/old.log"));
    EXPECT_EQ(demo.Run({"receive"}).exitCode, 0);
    EXPECT_FALSE(demo.Files("download").empty()) << "the receipts waited on the queue";
}
