// The service manager's notification protocol as systemd speaks it: one datagram on $NOTIFY_SOCKET.
#include "platform/ServiceNotify.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "support/NotifySocket.h"
#include "support/TempHome.h"

namespace {

// NotifyServiceManager returns 1 when the state was sent, 0 when no manager is named and a
// negative value on failure.
TEST(ServiceNotify, TheStateArrivesAsOneDatagramOnAPathOrAnAbstractSocket) {
    testing_support::TempHome home;
    // A leading @ names a Linux abstract socket, which has no file; the process id keeps
    // concurrent runs apart.
    for (const std::string& name :
         {home.File("notify"), "@station-notify-test-" + std::to_string(::getpid())}) {
        // The socket is set up before the send, as a datagram to a name nobody has bound fails.
        testing_support::NotifySocket manager(name);
        ::setenv("NOTIFY_SOCKET", name.c_str(), 1);
        ASSERT_TRUE(manager.Bound()) << name;
        EXPECT_EQ(platform::NotifyServiceManager("READY=1\nSTATUS=waiting"), 1) << name;
        EXPECT_EQ(manager.Receive(), "READY=1\nSTATUS=waiting") << name;
    }
    ::unsetenv("NOTIFY_SOCKET");
}

TEST(ServiceNotify, WithoutAManagerNothingIsSentAndAnUnreachableOneIsAnError) {
    ::unsetenv("NOTIFY_SOCKET");
    EXPECT_EQ(platform::NotifyServiceManager("READY=1"), 0) << "not run by a service manager";
    testing_support::TempHome home;
    ::setenv("NOTIFY_SOCKET", home.File("nobody-listens").c_str(), 1);
    EXPECT_LT(platform::NotifyServiceManager("READY=1"), 0);
    ::setenv("NOTIFY_SOCKET", ("/" + std::string(200, 'x')).c_str(), 1);
    // The path has 201 characters, while sun_path holds 108 on Linux.
    EXPECT_LT(platform::NotifyServiceManager("READY=1"), 0) << "a name longer than a socket address holds";
    ::unsetenv("NOTIFY_SOCKET");
}

}  // namespace
