#pragma once
// A station home for the pass benchmarks, made as a user makes one: `stationctl demo init` beside this
// program (so build stationctl, mqstandin and mqstandin_command first), its environment set as
// station.env sets it, its settings loaded as the console loads them. It lies below /tmp, on the same
// disk as the baselines the benchmarks compare with.
#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "log/HVLog.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/OperatorPrompt.h"
#include "platform/Process.h"
#include "platform/ProgramPath.h"
#include "settings/LoadSettings.h"
#include "settings/SystemSettings.h"

namespace bench {

class BenchHome {
  public:
    BenchHome() {
        std::string t = (std::filesystem::temp_directory_path() / "station-bench-XXXXXX").string();
        if (!::mkdtemp(t.data())) return;
        base_ = t;
        home_ = base_ + "/home/";
        std::string bin = platform::ProgramDirectory();
        platform::ProcessSpec init;
        init.argv = {bin + "stationctl", "demo", "init", home_};
        init.outputFile = base_ + "/init.txt";
        int exitCode = -1;
        if (platform::RunAndWait(init, 120000, exitCode) != 0 || exitCode != 0) {
            platform::ReadWholeFile(init.outputFile, error_);
            return;
        }
        ::setenv("HVT_HOME", (home_ + "hvt").c_str(), 1);
        ::setenv("STATION_MODULE_DIR", home_.c_str(), 1);
        ::setenv("STATION_REGISTRY", (home_ + "config/registry.ini").c_str(), 1);
        ::setenv("MQSTANDIN_DATA", (home_ + "mqdata").c_str(), 1);
        ::setenv("STATION_MQ_LIBRARY", (bin + "libmqstandin.so").c_str(), 1);
        previous_ = platform::GetCurrentDirectory();
        platform::SetCurrentDirectory(home_);
        std::vector<platform::FileInfo> samples;
        platform::FindFiles(home_ + "upload/", "*", samples);
        for (const auto& f : samples) platform::RemoveFile(home_ + "upload/" + f.name);
        platform::SilentPrompt prompt;
        station.HomeDir = home_;
        ready_ = settings::LoadSettings(station, prompt) == 0;
        logs::HVLogConfigure(home_, platform::DefaultClock());
    }
    ~BenchHome() {
        logs::HVLogConfigure("", platform::DefaultClock());
        if (!previous_.empty()) platform::SetCurrentDirectory(previous_);
        std::error_code ec;
        if (!base_.empty()) std::filesystem::remove_all(base_, ec);
    }
    BenchHome(const BenchHome&) = delete;
    BenchHome& operator=(const BenchHome&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }
    // The home, ending with the separator.
    const std::string& Dir() const { return home_; }

    settings::Station station;

  private:
    std::string base_, home_, previous_, error_;
    bool ready_ = false;
};

// The process's peak resident memory so far, in MiB.
inline double PeakMemoryMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

}  // namespace bench
