#pragma once
// Runs the built stationctl as a user would, in a temporary home, and collects what it printed.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Process.h"
#include "support/TempHome.h"

namespace testing_support {

inline const std::string kStationctl = STATION_BIN_DIR "/stationctl";

struct Outcome {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

// A name no run in this test program has written yet. Each run gets its own output file: under Wine
// the console host of a program that just ended may still hold its output file for a moment, so a
// file removed and made again at once could still be the old one (its text, or none of the new).
inline std::string FreshOutputName() {
    static std::atomic<unsigned> runs{0};
    return "stationctl-out-" + std::to_string(++runs) + ".txt";
}

inline Outcome RunStationctl(const TempHome& home, std::vector<std::string> args,
                             std::vector<std::pair<std::string, std::string>> env = {},
                             int timeoutMs = 60000) {
    args.insert(args.begin(), kStationctl);
    platform::ProcessSpec spec;
    spec.argv = args;
    spec.workingDirectory = home.Path();
    spec.environment = std::move(env);
    spec.outputFile = home.File(FreshOutputName());
    Outcome run;
    EXPECT_EQ(platform::RunAndWait(spec, timeoutMs, run.exitCode), 0);
    platform::ReadWholeFile(spec.outputFile, run.output);
#ifdef _WIN32
    run.output = platform::GbkToUtf8(run.output);  // a Windows console is shown GBK (code page 936)
#endif
    return run;
}

// stationctl prints UTF-8; narrow literals in the tests are GBK like everywhere else in the station.
inline std::string U8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

}  // namespace testing_support
