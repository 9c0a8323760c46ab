// One pass of a kind per home: the lock keeps a second holder out, in this process and in another, and
// the kernel gives it back when its holder is killed.
#include "platform/PassLock.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/ProgramPath.h"
#include "support/TempHome.h"

namespace {

using platform::kPassLockHeld;
using platform::PassKind;
using platform::PassLock;
using platform::PassLockHeld;
using platform::PassLockPath;
using testing_support::TempHome;

std::string OwnHolderPrefix() {
    return "pid=" + std::to_string(platform::ProcessId()) + " program=";
}

TEST(PassLock, PathsNameTheKindInTheRunDirectory) {
    EXPECT_EQ(PassLockPath("/srv/station", PassKind::Send), "/srv/station/run/send.lock");
    EXPECT_EQ(PassLockPath("/srv/station/", PassKind::Receive), "/srv/station/run/receive.lock");
}

TEST(PassLock, SecondHolderIsRefusedAndToldWhoHoldsIt) {
    TempHome home;
    const std::string path = PassLockPath(home.Path(), PassKind::Receive);
    std::string holder;
    EXPECT_FALSE(PassLockHeld(path, holder));  // no file yet

    PassLock first;
    ASSERT_EQ(first.Acquire(path, 0), 0);  // run/ made on the way
    EXPECT_TRUE(first.Held());
    ASSERT_TRUE(PassLockHeld(path, holder));
    EXPECT_EQ(holder.rfind(OwnHolderPrefix(), 0), 0u) << holder;
    EXPECT_NE(holder.find(" started="), std::string::npos) << holder;

    PassLock second;  // the console's two timers live in one process: they are kept apart too
    std::string told;
    EXPECT_EQ(second.Acquire(path, 0, &told), kPassLockHeld);
    EXPECT_FALSE(second.Held());
    EXPECT_EQ(told, holder);
    // the other kind has a lock of its own
    PassLock send;
    EXPECT_EQ(send.Acquire(PassLockPath(home.Path(), PassKind::Send), 0), 0);

    first.Release();
    EXPECT_FALSE(PassLockHeld(path, holder));
    EXPECT_EQ(home.Read("run/receive.lock"), "");
    EXPECT_EQ(second.Acquire(path, 0), 0);
}

TEST(PassLock, WaiterTakesTheLockOnceTheHolderGivesItBack) {
    TempHome home;
    const std::string path = PassLockPath(home.Path(), PassKind::Send);
    PassLock holder;
    ASSERT_EQ(holder.Acquire(path, 0), 0);
    int waited = 1;
    PassLock waiter;
    std::thread t([&] { waited = waiter.Acquire(path, 60000); });
    holder.Release();
    t.join();
    EXPECT_EQ(waited, 0);
    EXPECT_TRUE(waiter.Held());
}

#ifndef _WIN32  // fork and SIGKILL; on Windows the system gives a lock back as it closes the handle
TEST(PassLock, LockOfAKilledProcessIsFreeAndItsLineDoesNotCount) {
    TempHome home;
    const std::string path = PassLockPath(home.Path(), PassKind::Send);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PassLock lock;
        char ok = lock.Acquire(path, 0) == 0 ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        for (;;) ::pause();
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    std::string holder;
    ASSERT_TRUE(PassLockHeld(path, holder));
    EXPECT_EQ(holder.rfind("pid=" + std::to_string(child) + " ", 0), 0u) << holder;
    PassLock mine;
    std::string told;
    EXPECT_EQ(mine.Acquire(path, 0, &told), kPassLockHeld);
    EXPECT_EQ(told, holder);

    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // the killed holder's line is still in the file, but nobody holds the lock
    EXPECT_NE(home.Read("run/send.lock").find("pid=" + std::to_string(child)), std::string::npos);
    EXPECT_FALSE(PassLockHeld(path, holder));
    EXPECT_EQ(mine.Acquire(path, 0), 0);
    ASSERT_TRUE(PassLockHeld(path, holder));
    EXPECT_EQ(holder.rfind(OwnHolderPrefix(), 0), 0u) << holder;
}
#endif

}  // namespace
