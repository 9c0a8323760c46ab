// Loading the MQ library by IBM's names: the order of the files tried, the setting of bindings or
// client mode, the override, and the error that names every file tried and why it failed.
#include "mqcontrol/MqLibrary.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

using mqcontrol::MqConnectionMode;
using mqcontrol::MqLibrary;

const std::string kBin = STATION_BIN_DIR;

// Sets or clears an environment variable for one test.
class Env {
  public:
    Env(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~Env() { old_.empty() ? ::unsetenv(name_) : ::setenv(name_, old_.c_str(), 1); }

  private:
    const char* name_;
    std::string old_;
};

TEST(MqLibraryTest, IbmsLibraryOfTheModeIsTriedFirstThenItsInstallationThenTheStandIn) {
    Env noOverride("STATION_MQ_LIBRARY", nullptr);
    struct Case {
        const char* mode;
        const char* name;
    } cases[] = {{nullptr, "libmqm_r.so"}, {"bindings", "libmqm_r.so"}, {"client", "libmqic_r.so"}};
    for (const Case& c : cases) {
        Env mode("STATION_MQ_MODE", c.mode);
        std::vector<std::string> want = {c.name, std::string("/opt/mqm/lib64/") + c.name,
                                         kBin + "/libmqstandin.so"};
        EXPECT_EQ(MqLibrary::Candidates(), want) << (c.mode ? c.mode : "(unset)");
    }
    Env override("STATION_MQ_LIBRARY", "/srv/mq/libmqm_r.so");
    EXPECT_EQ(MqLibrary::Candidates(), std::vector<std::string>{"/srv/mq/libmqm_r.so"});
}

TEST(MqLibraryTest, WithoutIbmMqTheStandInBesideTheProgramIsLoaded) {
    if (std::filesystem::exists("/opt/mqm/lib64/libmqm_r.so")) GTEST_SKIP() << "IBM MQ is installed here";
    Env noOverride("STATION_MQ_LIBRARY", nullptr);
    Env mode("STATION_MQ_MODE", nullptr);
    MqLibrary library;
    ASSERT_EQ(library.Load(), 0) << library.LastError();
    // Through LD_LIBRARY_PATH (as under ctest with bin/mqm on it) or beside the program: the stand-in.
    EXPECT_TRUE(library.Path() == "libmqm_r.so" || library.Path() == kBin + "/libmqstandin.so")
        << library.Path();
    EXPECT_NE(library.Api().MQCONNX, nullptr);
    EXPECT_NE(library.Api().mqAddInquiry, nullptr);
}

TEST(MqLibraryTest, IbmsNamesUnderBinLeadToTheStandIn) {
    MqLibrary library;
    ASSERT_EQ(library.Load(kBin + "/mqm/libmqm_r.so"), 0) << library.LastError();
    EXPECT_EQ(library.Path(), kBin + "/mqm/libmqm_r.so");
}

TEST(MqLibraryTest, TheErrorNamesEachFileTriedAndWhy) {
    {
        MqLibrary library;
        EXPECT_EQ(library.Load("/nowhere/libmqm_r.so"), mqcontrol::kMqLoadFailed);
        EXPECT_NE(library.LastError().find("/nowhere/libmqm_r.so"), std::string::npos) << library.LastError();
        EXPECT_FALSE(library.Loaded());
    }
    {
        // A library that is no MQ library: every missing entry point is named.
        MqLibrary library;
        EXPECT_EQ(library.Load("libm.so.6"), mqcontrol::kMqLoadFailed);
        EXPECT_NE(library.LastError().find("libm.so.6: missing entry points: MQCONN, MQCONNX"),
                  std::string::npos)
            << library.LastError();
        EXPECT_FALSE(library.Loaded());
    }
}

}  // namespace
