// stationctl header, run as a user would.
#include <gtest/gtest.h>

#include "support/RunStationctl.h"

using testing_support::RunStationctl;
using testing_support::U8;

// The lengths add up as 402 header characters plus the line end, so 403. The name given in lower
// case comes back in upper case at offset 7, and offset 345 holds the six-character message type
// followed by the 18-digit sender id.
TEST(HeaderCommand, PrintsTheHeaderWithTheSenderIdOfPortIni) {
    testing_support::TempHome home;
    home.Write("config/port.ini", "000000000000012345");
    auto run = RunStationctl(home, {"header", "demo0001.mft"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.output.size(), 403u);  // the header and a line end
    EXPECT_EQ(run.output.substr(0, 3), "1.1");
    EXPECT_EQ(run.output.substr(7, 12), "DEMO0001.MFT");
    EXPECT_EQ(run.output.substr(345, 6 + 18), "MFT101000000000000012345");

    // The same home still has port.ini with 12345, so this shows that --sendid wins over the file
    // and that 77 is padded with zeros to 18 digits.
    auto given = RunStationctl(home, {"header", "--sendid", "77", "x.cop"});
    ASSERT_EQ(given.exitCode, 0) << given.output;
    EXPECT_EQ(given.output.substr(345, 6 + 18), "COP101000000000000000077");
}

// Exit status 1 means the name gave no message type, while 2 is kept for a command line that is
// itself wrong.
TEST(HeaderCommand, RefusesANameWithoutMessageTypeAndBadUsage) {
    testing_support::TempHome home;
    auto run = RunStationctl(home, {"header", "notes.txt"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find(U8(u8"消息头不正确")), std::string::npos) << run.output;
    EXPECT_EQ(RunStationctl(home, {"header"}).exitCode, 2);
    EXPECT_EQ(RunStationctl(home, {"header", "--sendid"}).exitCode, 2);
    EXPECT_EQ(RunStationctl(home, {"header", "--help"}).exitCode, 0);
}
