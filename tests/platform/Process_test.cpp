/*
 * Runs real programs through RunAndWait and checks what comes back. The return value tells whether
 * the program ran to its end, the last argument receives its exit code, and its output is read
 * from a file.
 */
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/TempHome.h"

using namespace platform;

// printf repeats its format while arguments remain, so "%s|" ends each one with a bar and shows
// where it stopped.
TEST(Process, RunsAnArgumentVectorWithoutAShell) {
    testing_support::TempHome home;
    ProcessSpec spec;
    // a shell would expand the ';' and the '$'; an argument vector hands them over as they are
    spec.argv = {"printf", "%s|", "a;b", "$HOME"};
    spec.workingDirectory = home.Path();
    spec.outputFile = home.File("out.txt");
    int code = -1;
    ASSERT_EQ(RunAndWait(spec, 5000, code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(home.Read("out.txt"), "a;b|$HOME|");
}

TEST(Process, ReportsExitCodeMissingProgramAndTimeout) {
    int code = -1;
    ProcessSpec fail{{"false"}, "", {}, ""};
    ASSERT_EQ(RunAndWait(fail, 5000, code), 0);
    EXPECT_EQ(code, 1);
    ProcessSpec missing{{"no-such-program-here"}, "", {}, ""};
    EXPECT_EQ(RunAndWait(missing, 5000, code), ENOENT);
    // The limit of 200 runs out long before the 30 seconds do, so the wait itself must end with
    // ETIMEDOUT.
    ProcessSpec slow{{"sleep", "30"}, "", {}, ""};
    EXPECT_EQ(RunAndWait(slow, 200, code), ETIMEDOUT);
}

TEST(Process, PassesEnvironmentAndWorkingDirectory) {
    testing_support::TempHome home;
    ProcessSpec spec{{"sh", "-c", "echo \"$STATION_X\"; pwd"},
                     home.Path(),
                     {{"STATION_X", "value"}},
                     home.File("out.txt")};
    int code = -1;
    ASSERT_EQ(RunAndWait(spec, 5000, code), 0);
    EXPECT_EQ(home.Read("out.txt"), "value\n" + home.Path() + "\n");
}
