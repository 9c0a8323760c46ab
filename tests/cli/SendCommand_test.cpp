// stationctl send killed at any moment loses no line: every line is on the queue or still in a flat
// file that a later pass sends; lines may only go out twice.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <random>

#include "DemoHome.h"
#include "log/TimeText.h"
#include "mqstandin/QueueManagerStore.h"
#include "platform/Clock.h"
#include "platform/PassLock.h"
#include "upload/SampleLines.h"

namespace {

using demo_test::DemoHome;
using demo_test::U8;

constexpr int kFiles = 40;
constexpr int kLinesPerFile = 25;

std::string Voyage(int file, int line) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "V%03dL%03d", file, line);
    return buf;
}

// The voyage number of every message waiting on the transmission queue, with how often it came.
std::map<std::string, int> TakeSentVoyages(const DemoHome& demo) {
    std::map<std::string, int> voyages;
    std::unique_ptr<mqstandin::QueueManagerStore> store;
    EXPECT_EQ(mqstandin::QueueManagerStore::Open(demo.File("mqdata"), "QMHost05", store),
              mqstandin::kStoreOk);
    if (!store) return voyages;
    mqstandin::QueueManagerState state;
    store->ReadState(state);
    mqstandin::StoredMessage m;
    while (store->Get(state.startCount, "QXHost05Harvo02", {}, 1 << 22, false, m) == mqstandin::kStoreOk) {
        // the line follows the 402-character header; its head record's voyage is behind tag, length,
        // APPL_TYPE
        std::string voyage = m.data.substr(402 + 24 + 1, 32);
        voyage.erase(voyage.find_last_not_of(' ') + 1);
        ++voyages[voyage];
    }
    return voyages;
}

// Replaces the demo's flat files by kFiles manifests of kLinesPerFile lines, each with a voyage of its own.
void DropManifests(const DemoHome& demo) {
    for (const auto& name : demo.Files("upload")) platform::RemoveFile(demo.File("upload/" + name));
    for (int f = 0; f < kFiles; ++f) {
        std::string content;
        for (int l = 0; l < kLinesPerFile; ++l)
            content +=
                sample::MftLine(1, {{"VOYAGE_NO", Voyage(f, l)}}, {{"VOYAGE_NO", Voyage(f, l)}}) + "\r\n";
        demo.Write("upload/C" + std::to_string(f) + ".mft", content);
    }
}

TEST(SendCommand, KilledAtAnyMomentItLosesNoLine) {
    DemoHome demo;
    DropManifests(demo);

    std::mt19937 random(20260506);
    int interrupted = 0;
    for (int round = 0; round < 8; ++round) {
        platform::Process send;
        ASSERT_EQ(send.Start(demo.Spec({"send"}, demo.Scratch("send.txt"))), 0);
        std::this_thread::sleep_for(
            std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 120)(random)));
        ::kill(send.Pid(), SIGKILL);
        int exitCode = -1;
        ASSERT_EQ(send.Wait(30000, exitCode), 0);
        interrupted += exitCode == 128 + SIGKILL;
    }
    auto last = demo.Run({"send"});
    ASSERT_EQ(last.exitCode, 0) << last.output;
    EXPECT_TRUE(demo.Files("upload").empty());

    std::map<std::string, int> sent = TakeSentVoyages(demo);
    int missing = 0, twice = 0;
    for (int f = 0; f < kFiles; ++f)
        for (int l = 0; l < kLinesPerFile; ++l) {
            auto it = sent.find(Voyage(f, l));
            if (it == sent.end())
                ++missing;
            else
                twice += it->second > 1;
        }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(kFiles * kLinesPerFile))
        << "nothing but these lines went out";
    RecordProperty("interrupted", interrupted);
    RecordProperty("sentTwice", twice);
}

// An operator starts a send while another one runs: the second waits for the first (--wait) instead
// of sending the files the first has not moved yet a second time.
TEST(SendCommand, TwoStartedTogetherSendEveryLineOnce) {
    DemoHome demo;
    DropManifests(demo);
    platform::Process first, second;
    ASSERT_EQ(first.Start(demo.Spec({"send", "--wait", "600"}, demo.Scratch("first.txt"))), 0);
    ASSERT_EQ(second.Start(demo.Spec({"send", "--wait", "600"}, demo.Scratch("second.txt"))), 0);
    int firstCode = -1, secondCode = -1;
    ASSERT_EQ(first.Wait(600000, firstCode), 0);
    ASSERT_EQ(second.Wait(600000, secondCode), 0);
    EXPECT_EQ(firstCode, 0) << demo.Read("../first.txt");
    EXPECT_EQ(secondCode, 0) << demo.Read("../second.txt");
    EXPECT_TRUE(demo.Files("upload").empty());

    std::map<std::string, int> sent = TakeSentVoyages(demo);
    EXPECT_EQ(sent.size(), static_cast<std::size_t>(kFiles * kLinesPerFile));
    int twice = 0;
    for (const auto& [voyage, times] : sent) twice += times > 1;
    EXPECT_EQ(twice, 0);
}

TEST(SendCommand, AHeldLockStopsThePassWithItsOwnCodeAndNamesTheHolder) {
    DemoHome demo;
    platform::PassLock held;
    ASSERT_EQ(held.Acquire(platform::PassLockPath(demo.Dir(), platform::PassKind::Send), 0), 0);
    const std::string holder = "pid=" + std::to_string(::getpid()) + " ";
    auto busy = demo.Run({"send"});
    EXPECT_EQ(busy.exitCode, 4) << busy.output;
    EXPECT_NE(busy.output.find("another send pass runs in this home (" + holder), std::string::npos)
        << busy.output;
    EXPECT_EQ(demo.Files("upload").size(), 5u) << "nothing was sent";
    EXPECT_NE(demo.Read("log/MFT/MFT" + logs::FormatToday(platform::DefaultClock()) + ".log")
                  .find("另一个发送过程正在运行（" + holder),
              std::string::npos);
    // the receive pass has a lock of its own
    EXPECT_EQ(demo.Run({"receive"}).exitCode, 0);
    held.Release();
    EXPECT_EQ(demo.Run({"send"}).exitCode, 1) << "the demo's faulty manifest";
    EXPECT_TRUE(demo.Files("upload").empty());
}

TEST(SendCommand, ADirectoryThatCannotBeReadOrWrittenGivesItsOwnExitStatus) {
    DemoHome demo;
    // the backup directory cannot be made: a file stands in its place
    std::filesystem::remove_all(demo.File("backup"));
    demo.Write("backup", "not a directory");
    auto blocked = demo.Run({"send"});
    EXPECT_EQ(blocked.exitCode, 3) << blocked.output;
    EXPECT_NE(blocked.output.find(U8(u8"个文件未能移出上载目录")), std::string::npos) << blocked.output;

    // the upload directory cannot be searched
    std::filesystem::remove_all(demo.File("upload"));
    demo.Write("upload", "not a directory");
    auto unreadable = demo.Run({"send"});
    EXPECT_EQ(unreadable.exitCode, 3) << unreadable.output;
    EXPECT_NE(unreadable.output.find(U8(u8"个上载目录无法读取")), std::string::npos) << unreadable.output;

    auto help = demo.Run({"send", "--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.output.find("3 an upload directory could not be read"), std::string::npos) << help.output;
}

}  // namespace
