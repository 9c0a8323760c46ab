// stationctl run as a Windows service under the service control manager: installed for a demo home,
// started, running its passes with the home's variables (which the service manager does not give it),
// stopped on the manager's request after the pass in hand, removed.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "DemoHome.h"
#include "console/RunMode.h"
#include "log/TimeText.h"
#include "platform/Clock.h"

namespace {

using demo_test::DemoHome;

TEST(Service, RunsThePassesAndStopsCleanlyOnTheManagersRequest) {
    DemoHome demo;
    std::random_device random;
    const std::string name = "stationtest" + std::to_string(random() % 100000);
    // the test program stays alive meanwhile, which keeps Wine's service manager running
    // installed through station.cmd, as an operator would: its variables are what the service is given
    auto install = demo.Run({"service", "install", "--name", name, "--home", demo.Dir()});
    ASSERT_EQ(install.exitCode, 0) << install.output;
    EXPECT_NE(install.output.find("with these variables as set here: HVT_HOME STATION_MODULE_DIR "
                                  "STATION_REGISTRY STATION_MQ_LIBRARY MQSTANDIN_DATA PATH"),
              std::string::npos)
        << install.output;
    struct Removed {
        const DemoHome& demo;
        std::string name;
        ~Removed() { demo.Run({"service", "remove", "--name", name}); }
    } removed{demo, name};

    auto start = demo.Run({"service", "start", "--name", name});
    ASSERT_EQ(start.exitCode, 0) << start.output;
    // the service's first passes come at once; it then waits for its timers
    ASSERT_TRUE(DemoHome::WaitFor(demo.File("log/service.log"), console::kSentText))
        << demo.Read("log/service.log");
    // the send pass found the transport and the queue manager through the recorded variables
    EXPECT_EQ(demo.Files("backup/" + logs::FormatToday(platform::DefaultClock())),
              (std::vector<std::string>{"DEMO0001.cop", "DEMO0001.ent", "DEMO0001.mft", "DEMO0001.trn"}))
        << demo.Read("log/service.log");
    auto stop = demo.Run({"service", "stop", "--name", name});
    EXPECT_EQ(stop.exitCode, 0) << stop.output;
    EXPECT_NE(demo.Read("log/service.log").find("系统已经停止"), std::string::npos) << "run ended by itself";
    auto again = demo.Run({"service", "stop", "--name", name});
    EXPECT_NE(again.output.find("is not running"), std::string::npos) << again.output;

    auto remove = demo.Run({"service", "remove", "--name", name});
    EXPECT_EQ(remove.exitCode, 0) << remove.output;
    EXPECT_NE(demo.Run({"service", "start", "--name", name}).exitCode, 0) << "gone";
}

TEST(Service, RefusesBadUse) {
    DemoHome demo;
    EXPECT_EQ(demo.Run({"service"}).exitCode, 2);
    EXPECT_EQ(demo.Run({"service", "pause"}).exitCode, 2);
    EXPECT_EQ(demo.Run({"service", "install", "--name", "a\\b"}).exitCode, 2);
    auto run = demo.Run({"service", "run", "--name", "x"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.output.find("only the service manager starts this"), std::string::npos) << run.output;
}

}  // namespace
