// stationctl send killed at any moment loses no line: every line is on the queue or still in a flat
// file that a later pass sends; lines may only go out twice.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <random>

#include "DemoHome.h"
#include "mqstandin/QueueManagerStore.h"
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

TEST(SendCommand, KilledAtAnyMomentItLosesNoLine) {
    DemoHome demo;
    for (const auto& name : demo.Files("upload")) platform::RemoveFile(demo.File("upload/" + name));
    for (int f = 0; f < kFiles; ++f) {
        std::string content;
        for (int l = 0; l < kLinesPerFile; ++l)
            content +=
                sample::MftLine(1, {{"VOYAGE_NO", Voyage(f, l)}}, {{"VOYAGE_NO", Voyage(f, l)}}) + "\r\n";
        demo.Write("upload/C" + std::to_string(f) + ".mft", content);
    }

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
