#pragma once
// A demo home made by the built `stationctl demo init` in a temporary directory, and the built programs
// run there as a user runs them: with nothing but `. ./station.env` before them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/Process.h"
#include "support/RunStationctl.h"
#include "support/TempHome.h"

namespace demo_test {

using testing_support::Outcome;
using testing_support::U8;

class DemoHome {
  public:
    DemoHome() {
        home_ = base_.File("home");
        platform::ProcessSpec spec;
        spec.argv = {testing_support::kStationctl, "demo", "init", home_, "--from",
                     STATION_SOURCE_DIR "/demo"};
        spec.outputFile = base_.File("init.txt");
        int exitCode = -1;
        EXPECT_EQ(platform::RunAndWait(spec, 60000, exitCode), 0);
        EXPECT_EQ(exitCode, 0) << Read("../init.txt");
    }

    // The home with its trailing separator, and a path below it.
    std::string Dir() const { return home_ + "/"; }
    std::string File(const std::string& rel) const { return Dir() + rel; }
    std::string Read(const std::string& rel) const {
        std::string text;
        platform::ReadWholeFile(File(rel), text);
        return text;
    }
    void Write(const std::string& rel, const std::string& text) const {
        platform::WriteWholeFile(File(rel), text);
    }
    std::vector<std::string> Files(const std::string& rel) const {
        std::vector<platform::FileInfo> found;
        platform::FindFiles(File(rel), "*", found);
        std::vector<std::string> names;
        for (const auto& f : found)
            if (!f.isDirectory) names.push_back(f.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    // How to start `stationctl args...` in the home after sourcing station.env.
    platform::ProcessSpec Spec(std::vector<std::string> args, const std::string& output) const {
        platform::ProcessSpec spec;
#ifdef _WIN32
        spec.argv = {File("station.cmd"), "stationctl"};
        const std::string systemPath = "C:\\windows\\system32;C:\\windows";
#else
        spec.argv = {"/bin/sh", "-c", ". ./station.env && exec stationctl \"$@\"", "stationctl"};
        const std::string systemPath = "/usr/bin:/bin";
#endif
        spec.argv.insert(spec.argv.end(), args.begin(), args.end());
        spec.workingDirectory = home_;
        // nothing of the test's own environment may make the road work: only what station.env sets
        spec.environment = {{"HVT_HOME", ""},           {"STATION_MODULE_DIR", ""}, {"MQSTANDIN_DATA", ""},
                            {"STATION_MQ_LIBRARY", ""}, {"STATION_REGISTRY", ""},   {"PATH", systemPath}};
        spec.outputFile = output;
        platform::RemoveFile(output);
        return spec;
    }

    // Runs `stationctl args...` to its end and returns its exit code and output (UTF-8).
    Outcome Run(std::vector<std::string> args, int timeoutMs = 120000) const {
        Outcome run;
        std::string output = base_.File(testing_support::FreshOutputName());
        EXPECT_EQ(platform::RunAndWait(Spec(std::move(args), output), timeoutMs, run.exitCode), 0);
        platform::ReadWholeFile(output, run.output);
#ifdef _WIN32
        run.output = platform::GbkToUtf8(run.output);  // a Windows console is shown GBK (code page 936)
#endif
        return run;
    }

    // Waits up to `ms` for `text` to appear `times` times in the file at `path`.
    static bool WaitFor(const std::string& path, const std::string& text, int ms = 60000, int times = 1) {
        for (int waited = 0; waited < ms; waited += 50) {
            std::string content;
            platform::ReadWholeFile(path, content);
            int found = 0;
            for (std::size_t at = content.find(text); at != std::string::npos && found < times;
                 at = content.find(text, at + text.size()))
                ++found;
            if (found >= times) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string Scratch(const std::string& rel) const {
        return base_.File(rel);
    }

  private:
    testing_support::TempHome base_;
    std::string home_;
};

}  // namespace demo_test
