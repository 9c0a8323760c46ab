#pragma once
// Marks a test whose subject exists on POSIX only (file mode bits, sh scripts, the host's openssl
// command, a file system that tells names apart by case, removing a file that is still open): on
// Windows it is skipped and says why. The Windows form of the behaviour has its own test where there
// is one (*Win_test.cpp).
#include <gtest/gtest.h>

#ifdef _WIN32
#define POSIX_ONLY(why) GTEST_SKIP() << "POSIX only: " << why
#else
#define POSIX_ONLY(why) static_cast<void>(0)
#endif
