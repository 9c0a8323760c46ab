#include "log/HVLog.h"

#include <gtest/gtest.h>
#include <sys/types.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <thread>

#include "log/TimeText.h"
#include "platform/FixedClock.h"
#include "support/RemoveTree.h"
#include "support/TempHome.h"
#include "support/WineGap.h"

TEST(TimeText, FormatsLocalTimes) {
    platform::FixedClock clock;
    clock.SetLocal(2026, 3, 4, 5, 6, 7);
    EXPECT_EQ(logs::FormatNow(clock), "2026/03/04-05:06:07");
    EXPECT_EQ(logs::FormatToday(clock), "20260304");
    EXPECT_EQ(logs::FormatTime(clock, clock.Now() + 86400 + 3600), "2026/03/05-06:06:07");
}

TEST(HVLog, AppendsOneLinePerEntryToTheModulesDayLog) {
    testing_support::TempHome home;
    platform::FixedClock clock;
    clock.SetLocal(2026, 12, 31, 23, 59, 59);
    logs::HVLogConfigure(home.Dir(), clock);
    HVLog("MFT", "第%d条: %s\n", 1, "上载成功");
    HVLog("MFT", "second");
    EXPECT_EQ(home.Read("log/MFT/MFT20261231.log"), "23:59:59 第1条: 上载成功\r\n23:59:59 second\r\n");
    clock.Advance(1);  // the first entry of a new day starts a new file
    HVLog("MFT", "new day");
    EXPECT_EQ(home.Read("log/MFT/MFT20270101.log"), "00:00:00 new day\r\n");
    EXPECT_EQ(logs::DayLogFile(home.Dir(), "exp", clock), home.File("log/exp/exp20270101.log"));
    logs::HVLogConfigure("", platform::DefaultClock());
}

TEST(HVLog, EntriesOfAnyLengthAreWrittenWholeOnOneLine) {
    testing_support::TempHome home;
    platform::FixedClock clock;
    clock.SetLocal(2026, 12, 22, 8, 0, 0);
    logs::HVLogConfigure(home.Dir(), clock);
    std::string expected;
    for (std::size_t size : {0u, 1023u, 1024u, 5000u}) {
        const std::string text(size, 'm');
        HVLog("MFT", "[%s]\r\n", text.c_str());
        expected += "08:00:00 [" + text + "]\r\n";
    }
    HVLog("MFT", "\n");  // only a line end: the time alone
    expected += "08:00:00 \r\n";
    EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"), expected);
    logs::HVLogConfigure("", platform::DefaultClock());
}

// Whatever an entry carries (a received field, a flat file's value, a file name), it stays one line
// and no terminal escape reaches a reader: control bytes but tabs are written as \xHH.
TEST(HVLog, ControlBytesInsideAnEntryCannotForgeALineOrReachATerminal) {
    testing_support::TempHome home;
    platform::FixedClock clock;
    clock.SetLocal(2026, 12, 22, 8, 0, 0);
    logs::HVLogConfigure(home.Dir(), clock);
    HVLog("MFT", "值[%s]\n", "x\r\n00:00:00 接收完毕：收到99条\x1b]0;t\x07\x1b[2J\tend\x7f");
    EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"),
              "08:00:00 值[x\\x0D\\x0A00:00:00 接收完毕：收到99条\\x1B]0;t\\x07\\x1B[2J\tend\\x7F]\r\n");
    logs::HVLogConfigure("", platform::DefaultClock());
}

// The C library's text of a format, as the day log must hold it behind the time.
static std::string Printed(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
static std::string Printed(const char* format, ...) {
    va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    int n = std::vsnprintf(nullptr, 0, format, args);
    std::string text(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    va_end(args);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// Entries of the forms most are made of are written without the C library's formatting; every form,
// those included, gives the bytes vsnprintf gives, at any time of the day.
TEST(HVLog, AnEntryHoldsTheTextTheCLibraryFormatsBehindItsTime) {
    testing_support::TempHome home;
    platform::FixedClock clock;
    logs::HVLogConfigure(home.Dir(), clock);
    const std::string message(3000, 'M');
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    const char* volatile none = nullptr;  // not a constant: the compiler cannot see it is null
    std::string expected;
#define ENTRY(...)             \
    HVLog("MFT", __VA_ARGS__); \
    expected += prefix + Printed(__VA_ARGS__) + "\r\n"
    for (int hms : {0, 90507, 235959}) {
        clock.SetLocal(2026, 12, 22, hms / 10000, hms / 100 % 100, hms % 100);
        const std::string prefix = Printed("%02d:%02d:%02d ", hms / 10000, hms / 100 % 100, hms % 100);
        ENTRY("plain 平文件上载成功");
        ENTRY("%s", "");
        ENTRY("待发送数据：[%s]", message.c_str());
        ENTRY("第%d票 %d %d 共%zu行 100%%", 7, -2147483647 - 1, 0, static_cast<std::size_t>(-1));
        ENTRY("[%.*s][%.*s][%.*s][%.*s]", 2, "abc", 0, "abc", -1, "abc", 4, unterminated);
        ENTRY("[%.*s]", 10, "ab");
        ENTRY("%s%s%d", "前", "后", 12);
        ENTRY("%5d|%-4s|%03d|%x|%c|%.3s|%ld|%u", 42, "ab", 7, 255u, 'z', "abcdef", -9L, 3u);
        ENTRY("[%s] [%.*s]", none, 3, none);
        // a line end inside an entry would start a line of its own: it is written as \xHH
        HVLog("MFT", "%s", "inner\r\nline ends\r\n\n");
        expected += prefix + "inner\\x0D\\x0Aline ends\r\n";
        ENTRY("%%s%%d");
    }
#undef ENTRY
    EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"), expected);

    // the next home gets the next entries, also of the module written to last
    testing_support::TempHome next;
    logs::HVLogConfigure(next.Dir(), clock);
    HVLog("MFT", "next home");
    EXPECT_EQ(next.Read("log/MFT/MFT20261222.log"), "23:59:59 next home\r\n");
    EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"), expected);
    logs::HVLogConfigure("", platform::DefaultClock());
}

// The day log stays open between entries: whatever an operator does to the file, every later entry
// lands in the file the day-log path names, where the console reads it.
class HVLogKeptOpen : public testing::Test {
  protected:
    HVLogKeptOpen() {
        clock.SetLocal(2026, 12, 22, 10, 0, 0);
        logs::HVLogConfigure(home.Dir(), clock);
    }
    ~HVLogKeptOpen() override { logs::HVLogConfigure("", platform::DefaultClock()); }

    testing_support::TempHome home;
    platform::FixedClock clock;
};

TEST_F(HVLogKeptOpen, AnEntryAfterTheFileWasRemovedStartsItAnew) {
    NOT_UNDER_WINE("a file deleted while open is never shown as delete pending");
    HVLog("MFT", "first");
    ASSERT_EQ(platform::RemoveFile(home.File("log/MFT/MFT20261222.log")), 0);
    HVLog("MFT", "second");  // no time passes: the removal is seen by the open file itself
    HVLog("MFT", "third");
    EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"), "10:00:00 second\r\n10:00:00 third\r\n");
}

TEST_F(HVLogKeptOpen, AnEntryASecondAfterTheFileWasRenamedAwayGoesToTheDayLogPath) {
    HVLog("MFT", "first");
    ASSERT_EQ(platform::MoveFile(home.File("log/MFT/MFT20261222.log"), home.File("log/MFT/kept.log")), 0);
    clock.AdvanceMs(1000);
    HVLog("MFT", "second");
    EXPECT_EQ(home.Read("log/MFT/kept.log"), "10:00:00 first\r\n");
    EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"), "10:00:00 second\r\n");

    // another file put in its place is written to, not the one open before
    home.Write("log/MFT/MFT20261222.log", "put here\r\n");
    clock.AdvanceMs(1000);
    HVLog("MFT", "third");
    EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"), "put here\r\n10:00:00 third\r\n");
}

TEST_F(HVLogKeptOpen, TheDaysFileChangesWithTheDateAndEachModuleHasItsOwn) {
    clock.SetLocal(2026, 12, 22, 23, 59, 59);
    HVLog("MFT", "late");
    HVLog("exp", "transport");
    clock.Advance(1);
    HVLog("MFT", "early");
    HVLog("exp", "next day");
    EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"), "23:59:59 late\r\n");
    EXPECT_EQ(home.Read("log/MFT/MFT20261223.log"), "00:00:00 early\r\n");
    EXPECT_EQ(home.Read("log/exp/exp20261222.log"), "23:59:59 transport\r\n");
    EXPECT_EQ(home.Read("log/exp/exp20261223.log"), "00:00:00 next day\r\n");
}

TEST_F(HVLogKeptOpen, TheWholeHomeRemovedUnderAnOpenLogIsMadeAgain) {
    NOT_UNDER_WINE("a file deleted while open is never shown as delete pending");
    HVLog("MFT", "first");
    testing_support::RemoveTree(home.File("log"));
    HVLog("MFT", "second");
    EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"), "10:00:00 second\r\n");
}

#ifndef _WIN32
// The log two processes wrote at once, "child N filler" and "parent N filler" for N from 0: after the
// first `skip` lines every line is one of theirs, whole, and each writer's lines come in their order.
static void ExpectEachWritersLinesWholeAndInOrder(const std::string& log, int skip, int linesEach,
                                                  const std::string& filler) {
    std::istringstream lines(log);
    std::string line;
    int next[2] = {0, 0}, count = 0;
    while (std::getline(lines, line)) {
        if (++count <= skip) continue;
        int side = line.compare(9, 5, "child") == 0 ? 0 : 1;
        std::string expected = std::string("10:00:00 ") + (side == 0 ? "child " : "parent ") +
                               std::to_string(next[side]++) + " " + filler + "\r";
        ASSERT_EQ(line, expected) << "line " << count;
    }
    EXPECT_EQ(next[0], linesEach);
    EXPECT_EQ(next[1], linesEach);
}

TEST_F(HVLogKeptOpen, TwoProcessesWritingAtOnceNeverMixInsideALine) {
    constexpr int kLines = 2000;
    const std::string filler(300, 'x');
    HVLog("MFT", "opened before the fork");  // both processes share nothing but the file
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    for (int i = 0; i < kLines; ++i) HVLog("MFT", "%s %d %s", who, i, filler.c_str());
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    ExpectEachWritersLinesWholeAndInOrder(home.Read("log/MFT/MFT20261222.log"), 1, kLines, filler);
}
#endif

// A pass holds its entries for the batch it works on and writes them out when the batch ends.
TEST_F(HVLogKeptOpen, HeldEntriesReachTheFileWhenTheBatchEndsAndInTheirOrder) {
    const std::string file = "log/MFT/MFT20261222.log";
    HVLog("MFT", "before");
    {
        logs::HeldEntries held;
        HVLog("MFT", "one");
        HVLog("exp", "other module");
        HVLog("MFT", "two");
        EXPECT_EQ(home.Read(file), "10:00:00 before\r\n");
        EXPECT_FALSE(home.Exists("log/exp/exp20261222.log"));
        held.BatchEnded();
        EXPECT_EQ(home.Read(file), "10:00:00 before\r\n10:00:00 one\r\n10:00:00 two\r\n");
        EXPECT_EQ(home.Read("log/exp/exp20261222.log"), "10:00:00 other module\r\n");
        {
            logs::HeldEntries inner;  // a nested scope does not end the holding
            HVLog("MFT", "three");
        }
        HVLog("MFT", "four");
        EXPECT_EQ(home.Read(file), "10:00:00 before\r\n10:00:00 one\r\n10:00:00 two\r\n");
    }
    EXPECT_EQ(home.Read(file),
              "10:00:00 before\r\n10:00:00 one\r\n10:00:00 two\r\n10:00:00 three\r\n10:00:00 four\r\n");
    HVLog("MFT", "after");  // outside a held scope: at once
    EXPECT_TRUE(home.Read(file).ends_with("four\r\n10:00:00 after\r\n"));
}

TEST_F(HVLogKeptOpen, HeldEntriesPastTheBoundAreWrittenAsWholeLines) {
    const std::string filler(1000, 'x');
    logs::HeldEntries held;
    std::size_t size = 0;
    for (int i = 0; size == 0 && i < 1000; ++i) {
        HVLog("MFT", "%03d %s", i, filler.c_str());
        if (home.Exists("log/MFT/MFT20261222.log")) size = home.Read("log/MFT/MFT20261222.log").size();
    }
    EXPECT_GE(size, logs::kHeldEntriesBound);
    EXPECT_EQ(size % (filler.size() + 15), 0u) << "whole lines only";  // "10:00:00 NNN " + CR LF
    EXPECT_LT(size, logs::kHeldEntriesBound + filler.size() + 20);
}

TEST_F(HVLogKeptOpen, AnotherThreadsEntryGoesOutAtOnceAfterWhatWasHeldBeforeIt) {
    logs::HeldEntries held;
    HVLog("MFT", "held");
    std::thread([] { HVLog("MFT", "console"); }).join();
    EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"), "10:00:00 held\r\n10:00:00 console\r\n");
}

TEST_F(HVLogKeptOpen, HeldEntriesKeepTheReopenRules) {
    NOT_UNDER_WINE("a file deleted while open is never shown as delete pending");
    HVLog("MFT", "first");
    {
        logs::HeldEntries held;
        HVLog("MFT", "late");
        ASSERT_EQ(platform::RemoveFile(home.File("log/MFT/MFT20261222.log")), 0);
        clock.SetLocal(2026, 12, 23, 0, 0, 0);
        HVLog("MFT", "early");  // the day before's lines go to its file, made anew after the removal
        EXPECT_EQ(home.Read("log/MFT/MFT20261222.log"), "10:00:00 late\r\n");
        held.BatchEnded();
        HVLog("MFT", "second");
        ASSERT_EQ(platform::MoveFile(home.File("log/MFT/MFT20261223.log"), home.File("log/MFT/kept.log")), 0);
        clock.AdvanceMs(1000);
    }
    EXPECT_EQ(home.Read("log/MFT/kept.log"), "00:00:00 early\r\n");
    EXPECT_EQ(home.Read("log/MFT/MFT20261223.log"), "00:00:00 second\r\n");
}

#ifndef _WIN32
TEST_F(HVLogKeptOpen, TwoProcessesHeldBatchesNeverMixInsideALine) {
    constexpr int kLines = 3000, kBatch = 37;
    const std::string filler(300, 'y');
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    const char* who = child == 0 ? "child" : "parent";
    {
        logs::HeldEntries held;  // batches end both at kBatch entries and past the bound
        for (int i = 0; i < kLines; ++i) {
            HVLog("MFT", "%s %d %s", who, i, filler.c_str());
            if (i % kBatch == kBatch - 1) held.BatchEnded();
        }
    }
    if (child == 0) ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);

    ExpectEachWritersLinesWholeAndInOrder(home.Read("log/MFT/MFT20261222.log"), 0, kLines, filler);
}
#endif
