#include "platform/ProcessSafety.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// In a child, so that the test program itself keeps its settings: after ProtectProcess a crash writes
// no core and nothing can attach, even where the shell had said `ulimit -c unlimited`.
TEST(ProcessSafety, NoCoreDumpNoAttachAndDataModesForTheStationsGroup) {
#ifdef _WIN32
    ASSERT_EQ(platform::ProtectProcess(), 0);
    EXPECT_FALSE(platform::CurrentProtection().dumpable);
#else
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        struct rlimit unlimited {
            RLIM_INFINITY, RLIM_INFINITY
        };
        ::setrlimit(RLIMIT_CORE, &unlimited);
        int e = platform::ProtectProcess();
        platform::ProcessProtection p = platform::CurrentProtection();
        struct rlimit core {};
        ::getrlimit(RLIMIT_CORE, &core);
        char result[4] = {static_cast<char>(e == 0), static_cast<char>(!p.dumpable),
                          static_cast<char>(p.coreLimit == 0 && core.rlim_max == 0),
                          static_cast<char>(p.umask == 027)};
        ssize_t n = ::write(pipeFds[1], result, sizeof result);
        ::_exit(n == sizeof result ? 0 : 1);
    }
    ::close(pipeFds[1]);
    char result[4] = {};
    ASSERT_EQ(::read(pipeFds[0], result, sizeof result), 4);
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(result[0]) << "ProtectProcess reported a failure";
    EXPECT_TRUE(result[1]) << "still dumpable";
    EXPECT_TRUE(result[2]) << "core limit not 0 (soft and hard)";
    EXPECT_TRUE(result[3]) << "umask not 027";
#endif
}

}  // namespace
