// Loading the MQ library by IBM's names: the order of the files tried, the setting of bindings or
// client mode, the override, and the error that names every file tried and why it failed.
#include "mqcontrol/MqLibrary.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "support/TempHome.h"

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

TEST(MqLibraryTest, IbmsLibraryOfTheModeIsTriedThenItsInstallationAndNeverTheStandInUnasked) {
    Env noOverride("STATION_MQ_LIBRARY", nullptr);
    struct Case {
        const char* mode;
        const char* name;
    } cases[] = {{nullptr, "libmqm_r.so"}, {"bindings", "libmqm_r.so"}, {"client", "libmqic_r.so"}};
    for (const Case& c : cases) {
        Env mode("STATION_MQ_MODE", c.mode);
        std::vector<std::string> want = {c.name, std::string("/opt/mqm/lib64/") + c.name};
        EXPECT_EQ(MqLibrary::Candidates(), want) << (c.mode ? c.mode : "(unset)");
    }
    Env override("STATION_MQ_LIBRARY", "/srv/mq/libmqm_r.so");
    EXPECT_EQ(MqLibrary::Candidates(), std::vector<std::string>{"/srv/mq/libmqm_r.so"});
}

// Without IBM MQ a home once fell back to the stand-in silently and recorded 上载成功 for messages
// that reached only a local file: now nothing loads unless a setting names the stand-in.
TEST(MqLibraryTest, WithoutIbmMqNothingLoadsUnlessASettingNamesTheStandIn) {
    if (std::filesystem::exists("/opt/mqm/lib64/libmqm_r.so")) GTEST_SKIP() << "IBM MQ is installed here";
    Env mode("STATION_MQ_MODE", nullptr);
    {
        Env noOverride("STATION_MQ_LIBRARY", nullptr);
        MqLibrary library;
        ASSERT_EQ(library.Load(), mqcontrol::kMqLoadFailed) << library.Path();
        EXPECT_FALSE(library.Loaded());
        for (const std::string& named :
             {std::string("libmqm_r.so"), std::string("/opt/mqm/lib64/libmqm_r.so"),
              "STATION_MQ_LIBRARY=" + MqLibrary::StandInPath()})
            EXPECT_NE(library.LastError().find(named), std::string::npos) << library.LastError();
    }
    {
        // a demo home says so in its VOZUririv.ini
        testing_support::TempHome home;
        home.Write("config/VOZUririv.ini", "[MQ]\r\nStandIn=1\r\n");
        Env noOverride("STATION_MQ_LIBRARY", nullptr);
        Env moduleDir("STATION_MODULE_DIR", home.Path().c_str());
        EXPECT_EQ(MqLibrary::Candidates().back(), MqLibrary::StandInPath());
        MqLibrary library;
        ASSERT_EQ(library.Load(), 0) << library.LastError();
        EXPECT_EQ(library.Path(), MqLibrary::StandInPath());
    }
    Env standIn("STATION_MQ_LIBRARY", MqLibrary::StandInPath().c_str());
    MqLibrary library;
    ASSERT_EQ(library.Load(), 0) << library.LastError();
    EXPECT_EQ(library.Path(), kBin + "/libmqstandin.so");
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
