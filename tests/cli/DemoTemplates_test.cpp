// stationctl demo init finds its templates and the MQ stand-in relative to where the program is, as an
// installed program does: not through the source tree it was built from.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Process.h"
#include "support/PosixOnly.h"
#include "support/RunStationctl.h"
#include "support/TempHome.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Outcome;

// A prefix laid out as `cmake --install` lays it out, with the programs of this build copied in.
class InstalledCopy {
  public:
    InstalledCopy() {
        fs::create_directories(Bin());
        fs::copy_file(STATION_BIN_DIR "/stationctl", Bin() + "stationctl");
    }
    std::string Bin() const { return prefix_.File("bin/"); }
    std::string Data() const {
        return fs::path(Bin() + STATION_BIN_TO_DATA).lexically_normal().string() + "/";
    }
    std::string Helpers() const {
        return fs::path(Bin() + STATION_BIN_TO_HELPERS).lexically_normal().string() + "/";
    }
    void AddTemplates() const {
        fs::create_directories(Data());
        fs::copy(STATION_SOURCE_DIR "/demo", Data() + "demo", fs::copy_options::recursive);
    }
    void AddStandIn() const {
        fs::create_directories(Helpers() + "mqbin");
        fs::copy_file(STATION_BIN_DIR "/libmqstandin.so", Helpers() + "libmqstandin.so");
        fs::copy_file(STATION_BIN_DIR "/mqstandin", Helpers() + "mqstandin");
        for (const auto& link : fs::directory_iterator(STATION_BIN_DIR "/mqbin"))
            fs::create_symlink("../mqstandin", Helpers() + "mqbin/" + link.path().filename().string());
    }
    // Runs the copy's `demo init HOME`; nothing in the environment tells it where the templates are.
    Outcome Init(const std::string& home) const {
        platform::ProcessSpec spec;
        spec.argv = {Bin() + "stationctl", "demo", "init", home};
        spec.environment = {{"STATION_DEMO_DIR", ""},
                            {"STATION_DATA_DIR", ""},
                            {"STATION_MQ_LIBRARY", ""},
                            {"PATH", "/usr/bin:/bin"}};
        spec.outputFile = prefix_.File("init.txt");
        Outcome run;
        EXPECT_EQ(platform::RunAndWait(spec, 60000, run.exitCode), 0);
        platform::ReadWholeFile(spec.outputFile, run.output);
        return run;
    }
    std::string Home(const std::string& name) const { return prefix_.File(name); }

  private:
    testing_support::TempHome prefix_;
};

TEST(DemoTemplates, AreLookedForInTheDataDirectoryBesideTheProgramAndUsedFromThere) {
    POSIX_ONLY("the test bed copies the program without its .exe");
    InstalledCopy installed;
    ASSERT_NE(installed.Data().find("/share/station/"), std::string::npos) << installed.Data();

    auto none = installed.Init(installed.Home("home1"));
    EXPECT_EQ(none.exitCode, 2) << none.output;
    EXPECT_NE(none.output.find("no demo templates in " + installed.Data() + "demo/"), std::string::npos)
        << none.output;

    installed.AddTemplates();
    installed.AddStandIn();
    auto made = installed.Init(installed.Home("home2"));
    EXPECT_EQ(made.exitCode, 0) << made.output;
    std::string env;
    platform::ReadWholeFile(installed.Home("home2/station.env"), env);
    EXPECT_NE(env.find("STATION_MQ_LIBRARY='" + installed.Helpers() + "libmqstandin.so'"), std::string::npos)
        << env;
    EXPECT_NE(env.find("'" + installed.Helpers() + "mqbin'"), std::string::npos) << env;
    std::string samples;
    EXPECT_EQ(platform::ReadWholeFile(installed.Home("home2/upload/DEMO0001.mft"), samples), 0);
}

}  // namespace
