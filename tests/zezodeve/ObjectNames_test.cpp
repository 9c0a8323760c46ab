/*
 * Pins down how object names are put together from host, peer and queue parts, and which text the
 * name, connection and port checks let through. The first test compares built names with literal
 * ones. The other two feed accepted and refused text to the predicates, including the longest
 * accepted length and the one just above it. No state is shared between the tests.
 */
#include "zezodeve/ObjectNames.h"

#include <gtest/gtest.h>

using namespace zezodeve;

TEST(ObjectNames, FollowTheNamingRule) {
    struct Case {
        std::string got, expected;
    } cases[] = {
        {QueueManagerName("Host05"), "QMHost05"},
        {QueueManagerName("Peer01"), "QMPeer01"},
        {LocalQueueName("Host05", "IN"), "QLHost05IN"},
        {LocalQueueName("Peer01", "IN"), "QLPeer01IN"},
        {TransmitQueueName("Host05", "Peer01"), "QXHost05Peer01"},
        {TransmitQueueName("Host05", "Relay01"), "QXHost05Relay01"},
        {RemoteQueueName("Host05", "Peer01", "IN"), "QRHost05Peer01IN"},
        {RemoteQueueName("Host05", "Peer01", ""), "QRHost05Peer01"},
        {ChannelName("Host05Peer01"), "CHHost05Peer01"},
        {ChannelName("Peer01Host05"), "CHPeer01Host05"},
        {ChannelTransmitQueue("Host05Peer01"), "QXHost05Peer01"},
    };
    // An empty last part simply adds nothing: QR + Host05 + Peer01 + "" gives QRHost05Peer01.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ObjectNames, AcceptOnlyWhatCannotBreakOutOfAQuoteOrAScriptLine) {
    struct Case {
        std::string_view text;
        // One expectation per predicate. The same text can pass one and fail another: 65536 is a
        // valid name but no port, because ports end at 65535, and 0 is refused as well.
        bool mqName, channel, conn, port;
    } cases[] = {
        {"Peer01", true, true, true, false},
        {"A.b/c_d%e", true, false, false, false},  // '%' would start a variable in the environment script
        {"1414", true, true, true, true},
        {"65535", true, true, true, true},
        {"65536", true, true, true, false},
        {"0", true, true, true, false},
        {"192.0.2.10(1414)", false, false, true, false},
        {"a-1.example(1414),b(1415)", false, false, true, false},
        {"Peer'01", false, false, false, false},
        {"Peer01') xmitq('X", false, false, false, false},
        {"Peer 01", false, false, false, false},
        {"Peer01&del", false, false, false, false},
        {"$(reboot)", false, false, false, false},
        {"Peer01\r", false, false, false, false},
        {"\xb7\xe5", false, false, false, false},  // GBK letters are not MQ's
        {"", false, true, false, false},           // "CH" alone is a name; the adders refuse empty ones
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since the four expectations below look alike for
        // every row.
        SCOPED_TRACE(std::string(c.text));
        EXPECT_EQ(IsMqName(c.text), c.mqName);
        EXPECT_EQ(IsChannelName(c.text), c.channel);
        EXPECT_EQ(IsConnName(c.text), c.conn);
        EXPECT_EQ(IsPortNumber(c.text), c.port);
    }
}

TEST(ObjectNames, KeepMqLengthLimits) {
    // The limit counts the text as passed in, with no prefix added, whereas the channel limit
    // below leaves room for the two letters of "CH".
    EXPECT_TRUE(IsMqName(std::string(48, 'Q')));
    EXPECT_FALSE(IsMqName(std::string(49, 'Q')));
    EXPECT_TRUE(IsChannelName(std::string(18, 'C')));   // "CH" + 18 = 20
    EXPECT_FALSE(IsChannelName(std::string(19, 'C')));  // 21
}
