// A home on a read-only file system: the passes refuse to start with a code and a line of their own
// and touch nothing, status tells it as critical, and once the home can be written again the passes
// work as before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DemoHome.h"
#include "support/PosixOnly.h"

namespace {

using demo_test::DemoHome;

#ifndef _WIN32
// Runs `stationctl args...` in the demo home mounted read-only in a mount namespace of its own (a
// user namespace makes that possible without privileges, and for root too, whom no file mode stops).
testing_support::Outcome RunReadOnly(const DemoHome& demo, std::vector<std::string> args) {
    const std::string home = demo.File("");
    platform::ProcessSpec spec = demo.Spec(std::move(args), demo.File("../read-only.txt"));
    std::vector<std::string> argv = {
        "/usr/bin/unshare",
        "-r",
        "-m",
        "/bin/sh",
        "-c",
        "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && cd \"$0\" && " + spec.argv[2],
        home};
    argv.insert(argv.end(), spec.argv.begin() + 4, spec.argv.end());
    spec.argv = argv;
    testing_support::Outcome run;
    EXPECT_EQ(platform::RunAndWait(spec, 120000, run.exitCode), 0);
    platform::ReadWholeFile(spec.outputFile, run.output);
    return run;
}
#endif

TEST(ReadOnlyHome, ThePassesRefuseWithTheirOwnCodeStatusIsCriticalAndNothingIsTouched) {
    POSIX_ONLY("a read-only mount of the home");
#ifndef _WIN32
    DemoHome demo;
    if (!platform::FileExists("/usr/bin/unshare") || RunReadOnly(demo, {"--help"}).exitCode != 0)
        GTEST_SKIP() << "this machine gives no user and mount namespace to mount the home read-only in";
    const std::vector<std::string> waiting = demo.Files("upload");
    ASSERT_FALSE(waiting.empty());

    for (std::string pass : {"send", "receive"}) {
        auto run = RunReadOnly(demo, {pass});
        EXPECT_EQ(run.exitCode, 5) << run.output;
        EXPECT_NE(run.output.find("stationctl " + pass + ": the home cannot be written: " + demo.File("") +
                                  "run/: Read-only file system; this " + pass + " pass was not run"),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(run.output.find("another"), std::string::npos)
            << "not taken for a busy home: " << run.output;
    }
    EXPECT_EQ(demo.Files("upload"), waiting) << "nothing was sent or moved";

    auto status = RunReadOnly(demo, {"status"});
    EXPECT_EQ(status.exitCode, 2) << status.output;
    EXPECT_NE(status.output.find("STATION CRITICAL - the home cannot be written: " + demo.File("run/") +
                                 ": Read-only file system"),
              std::string::npos)
        << status.output;

    // the same home, writable: the demo's faulty manifest is refused, the other files go out
    EXPECT_EQ(demo.Run({"send"}).exitCode, 1);
    EXPECT_TRUE(demo.Files("upload").empty());
#endif
}

}  // namespace
