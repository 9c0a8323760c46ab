/*
 * Checks how a host description and a host number become the model of queues, queue managers and
 * channels, without the dialog logic around it. Most tests pass a description text with host
 * number, run type, net type and IP type to the fixture's Load, then compare the resulting lists.
 * The adders that fill the model are also called directly. Two kinds of rejection are kept apart
 * throughout: duplicates and empty names vanish silently, while unsafe texts, overlong names and
 * excessive counts are recorded in RefusedTexts, and a refused count is shown to stop generation.
 */
#include "zezodeve/MqSetup.h"

#include <gtest/gtest.h>

#include "SetupFixture.h"

using namespace zezodeve;
using zezodeve_test::SetupFixture;

namespace {

// Flattens each channel to one string in model order, so that a comparison covers order as well as
// content. A channel without address leaves a trailing space, as in "Peer01Host05 RCVR ".
std::vector<std::string> ChannelRows(const MqSetup& s) {
    std::vector<std::string> rows;
    for (const auto& c : s.Channels()) rows.push_back(c.Name + " " + c.Type + " " + c.ConnName);
    return rows;
}

// Two run types, three listed queue managers (the second renamed for TEST, the third resolving to the
// same name as the first for TEST), a relay for the Internet, addresses for every net and run type.
constexpr std::string_view kTwoRunTypes =
    "[RUN_TYPE]\ncount=2\nname1=PROD\nname2=TEST\n"
    "[QL]\ncount=4\nname1=IN\nname2=\nname3=IN\nname4=OUT\n"
    "[rqmgr]\ncount=3\nname1=Peer01\nname2=Peer02\nname3=Peer03\n"
    "[Peer01_QR]\ncount=2\nname1=IN\nname2=IN\nRELAYQ_PROD=Relay01\n"
    "HARVO_PROD=h1p(1414)\nHARVO_TEST=h1t(1414)\nINET_PROD=i1p(1414)\nINET_TEST=i1t(1414)\n"
    "[Peer02_QR]\ncount=1\nname1=\nRQMGR_TEST=Peer02T\n"
    "HARVO_PROD=h2p(1414)\nHARVO_TEST=h2t(1414)\nINET_PROD=i2p(1414)\nINET_TEST=i2t(1414)\n"
    "[Peer03_QR]\ncount=1\nname1=OUT\nRQMGR_TEST=Peer01\nHARVO_PROD=h3p(1414)\nHARVO_TEST=h3t(1414)\n"
    "[ListenPort]\nport=1414\n";

}  // namespace

TEST(MqSetup, DerivesNameBaseAndHostIdFromTheHostNumber) {
    // The name base strips leading zeros and pads to two digits: 005 becomes 5, then Host05. Zero
    // is the exception and gives Host0 however many zeros are typed. The host id is padded to 18
    // digits, or keeps the last 18 when there are more, so the 19-digit row loses its leading 1
    // there but not in the name.
    struct Case {
        std::string_view typed, nameBase, hostId;
    } cases[] = {
        {"5", "Host05", "000000000000000005"},
        {"005", "Host05", "000000000000000005"},
        {"000123", "Host123", "000000000000000123"},
        {"0", "Host0", "000000000000000000"},
        {"000", "Host0", "000000000000000000"},
        {"0000", "Host0", "000000000000000000"},
        {"999999", "Host999999", "000000000000999999"},
        {"000000000000999999", "Host999999", "000000000000999999"},  // as read back from the registry
        {"1234567890123456789", "Host1234567890123456789", "234567890123456789"},
    };
    SetupFixture f;
    MqSetup setup(f.context);
    for (const auto& c : cases) {
        setup.SetHostNumber(c.typed);
        EXPECT_EQ(setup.NameBase(), c.nameBase) << c.typed;
        EXPECT_EQ(setup.HostId(), c.hostId) << c.typed;
    }
    EXPECT_TRUE(setup.RefusedTexts().empty());
    // Refused input must also clear the name base left by the previous case, or the model would go
    // on under the old host's name.
    setup.SetHostNumber("5;reboot");
    EXPECT_EQ(setup.NameBase(), "");
    ASSERT_EQ(setup.RefusedTexts().size(), 1u);
}

TEST(MqSetup, AddersKeepNamesNonEmptyUniqueAndSafe) {
    SetupFixture f;
    MqSetup setup(f.context);
    setup.SetHostNumber("5");
    EXPECT_TRUE(setup.AddLocalQueue("IN"));
    EXPECT_FALSE(setup.AddLocalQueue("IN"));
    EXPECT_FALSE(setup.AddLocalQueue(""));
    EXPECT_TRUE(setup.AddRemoteQmgr("Peer01", false));
    // Only the name counts for uniqueness; a different relay flag does not make it another queue
    // manager.
    EXPECT_FALSE(setup.AddRemoteQmgr("Peer01", true));
    EXPECT_FALSE(setup.AddRemoteQmgr("", false));
    EXPECT_TRUE(setup.AddRemoteQueue("IN", "Peer01"));
    EXPECT_FALSE(setup.AddRemoteQueue("IN", "Peer01"));
    EXPECT_TRUE(setup.AddRemoteQueue("", "Peer01"));  // an empty suffix is a queue too
    // A remote queue is identified by queue and queue manager together, so IN may occur once per
    // peer. Peer02 was not added as a queue manager, and the adder does not ask for that.
    EXPECT_TRUE(setup.AddRemoteQueue("IN", "Peer02"));
    EXPECT_TRUE(setup.AddChannel("Host05Peer01", "SDR", "192.0.2.10(1414)"));
    // The same channel name with another type is still a duplicate, and the first entry stays.
    EXPECT_FALSE(setup.AddChannel("Host05Peer01", "RQSTR", ""));
    EXPECT_TRUE(setup.RefusedTexts().empty()) << "duplicates and empty names are dropped silently";

    // The quote and bracket would end the quoted name early and turn the rest into a further
    // attribute of the command.
    EXPECT_FALSE(setup.AddLocalQueue("IN') USAGE(XMITQ"));
    EXPECT_FALSE(setup.AddRemoteQmgr("Peer 01", false));
    EXPECT_FALSE(setup.AddRemoteQueue("IN'", "Peer01"));
    // With the prefix QR and the name base Host05 this comes to 2 + 6 + 20 + 21 = 49 characters,
    // one past the limit.
    EXPECT_FALSE(setup.AddRemoteQueue(std::string(21, 'Q'), std::string(20, 'R')));  // QR name past 48
    // CH plus 19 characters makes 21, again one too many.
    EXPECT_FALSE(setup.AddChannel("Host05Peer01Longer1", "SDR", ""));                // CH name past 20
    // The name is fine here; the address alone is enough to have the channel refused.
    EXPECT_FALSE(setup.AddChannel("Peer01Host05", "RQSTR", "x(1414)') stop chl('Y"));
    // One entry for each of the six calls above. The silent drops before them are not counted.
    EXPECT_EQ(setup.RefusedTexts().size(), 6u);
    EXPECT_EQ(setup.LocalQueues(), std::vector<std::string>{"IN"});
    EXPECT_EQ(setup.RemoteQmgrs().size(), 1u);
    EXPECT_EQ(setup.RemoteQueues().size(), 3u);
    EXPECT_EQ(setup.Channels().size(), 1u);

    // The reset takes the host number with it, so SetHostNumber has to be called again before
    // names can be built.
    setup.ResetModel();
    EXPECT_TRUE(setup.LocalQueues().empty() && setup.RemoteQmgrs().empty() && setup.RemoteQueues().empty() &&
                setup.Channels().empty() && setup.RefusedTexts().empty() && setup.NameBase().empty());
}

TEST(MqSetup, BuildsChannelsForEveryNetAndIpType) {
    // Each peer gets a sender and a channel for the way back. With a dynamic address the host must
    // fetch its messages itself, so the way back is a requester with the peer's address. With a
    // fixed address the peer can call in, so it is a receiver, which needs no address but does
    // need a listening port.
    struct Case {
        int net, ip;
        std::vector<std::string> channels;
    } cases[] = {
        {NET_HARVO,
         IP_DYNAMIC,
         {"Host05Peer01 SDR h1p(1414)", "Peer01Host05 RQSTR h1p(1414)", "Host05Peer02 SDR h2p(1414)",
          "Peer02Host05 RQSTR h2p(1414)", "Host05Peer03 SDR h3p(1414)", "Peer03Host05 RQSTR h3p(1414)"}},
        {NET_HARVO,
         IP_FIXED,
         {"Host05Peer01 SDR h1p(1414)", "Peer01Host05 RCVR ", "Host05Peer02 SDR h2p(1414)",
          "Peer02Host05 RCVR ", "Host05Peer03 SDR h3p(1414)", "Peer03Host05 RCVR "}},
        // one pair however many peers, with the first one's address
        {NET_INET, IP_DYNAMIC, {"Host05Relay01 SDR i1p(1414)", "Relay01Host05 RQSTR i1p(1414)"}},
        {NET_INET, IP_FIXED, {"Host05Relay01 SDR i1p(1414)", "Relay01Host05 RCVR "}},
    };
    for (const auto& c : cases) {
        SetupFixture f;
        MqSetup setup(f.context);
        f.Load(setup, kTwoRunTypes, "5", 0, c.net, c.ip);
        EXPECT_EQ(ChannelRows(setup), c.channels) << c.net << "/" << c.ip;
        EXPECT_EQ(setup.ListenPort(), c.ip == IP_FIXED ? "1414" : "");
        EXPECT_EQ(setup.RelayQueue(), c.net == NET_INET ? "Relay01" : "");
        // On the Internet all peers are reached through the relay, which is why one pair of
        // channels serves them all.
        for (const auto& q : setup.RemoteQmgrs()) EXPECT_EQ(q.ViaRelay, c.net == NET_INET);
    }
}

TEST(MqSetup, RunTypeOverridesRenameButReadTheListedSection) {
    SetupFixture f;
    MqSetup setup(f.context);
    // Run type 1 selects TEST, so keys ending in _TEST apply. Queues and addresses still come from
    // [Peer02_QR], the listed name; the description has no [Peer02T_QR].
    f.Load(setup, kTwoRunTypes, "5", 1, NET_HARVO, IP_DYNAMIC);
    EXPECT_EQ(setup.RunTypeNames(), (std::vector<std::string>{"PROD", "TEST"}));
    // Peer02 is Peer02T for TEST; Peer03 becomes Peer01 and merges with the first entry
    ASSERT_EQ(setup.RemoteQmgrs().size(), 2u);
    EXPECT_EQ(setup.RemoteQmgrs()[0].Name, "Peer01");
    EXPECT_EQ(setup.RemoteQmgrs()[1].Name, "Peer02T");
    std::vector<std::string> queues;
    for (const auto& r : setup.RemoteQueues()) queues.push_back(r.Queue + "@" + r.Qmgr);
    // Peer03's queue is kept under the name it was merged into. The entry "@Peer02T" is the empty
    // queue name, which is valid for remote queues.
    EXPECT_EQ(queues, (std::vector<std::string>{"IN@Peer01", "@Peer02T", "OUT@Peer01"}));
    // The description lists IN, an empty name, IN and OUT; the empty one and the repeat are
    // dropped.
    EXPECT_EQ(setup.LocalQueues(), (std::vector<std::string>{"IN", "OUT"}));
    // one address per listed name and run type, in that order
    EXPECT_EQ(setup.HarvoAddresses(), (std::vector<std::string>{"h1p(1414)", "h1t(1414)", "h2p(1414)",
                                                                "h2t(1414)", "h3p(1414)", "h3t(1414)"}));
    EXPECT_EQ(setup.InetAddresses().size(), 6u);
    // With two run types, index 4 is the third peer's PROD address (2 * 2 + 0). [Peer03_QR] has no
    // INET_PROD, and the gap stays as an empty entry so that later positions do not shift.
    EXPECT_EQ(setup.InetAddresses()[4], "");
    // Peer03 now has Peer01's name, so its channels would be duplicates. The first pair stays with
    // h1t, and h3t appears in no channel.
    EXPECT_EQ(ChannelRows(setup),
              (std::vector<std::string>{"Host05Peer01 SDR h1t(1414)", "Peer01Host05 RQSTR h1t(1414)",
                                        "Host05Peer02T SDR h2t(1414)", "Peer02THost05 RQSTR h2t(1414)"}));
}

TEST(MqSetup, MissingSectionsGiveTheirDefaults) {
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, "[RUN_TYPE]\ncount=1\nname1=PROD\n", "5", 0, NET_INET, IP_FIXED);
    EXPECT_TRUE(setup.LocalQueues().empty());  // QL's count defaults to 1, an empty name, dropped
    EXPECT_TRUE(setup.RemoteQmgrs().empty());
    EXPECT_TRUE(setup.Channels().empty());
    EXPECT_EQ(setup.RelayQueue(), "");
    EXPECT_EQ(setup.ListenPort(), "");
    EXPECT_EQ(setup.EmsQmgr(), "Harvo02");
    EXPECT_EQ(setup.DescriptionPath(), f.DescriptionPath());

    // the relay is looked up in the section of the default first name
    f.Load(setup, "[RUN_TYPE]\ncount=1\nname1=PROD\n[Harvo05_QR]\nRELAYQ_PROD=Relay05\n", "5", 0, NET_INET,
           IP_FIXED);
    EXPECT_EQ(setup.RelayQueue(), "Relay05");
}

TEST(MqSetup, InternetWithoutRelayHasOneChannel) {
    SetupFixture f;
    MqSetup setup(f.context);
    f.Load(setup, zezodeve_test::kExampleConfig, "5", 0, NET_INET, IP_DYNAMIC);
    // With an empty relay name both directions would be called Host05, and a channel name can
    // occur only once, so just the sender remains. It has no address.
    EXPECT_EQ(ChannelRows(setup), std::vector<std::string>{"Host05 SDR "});
}

TEST(MqSetup, EmptyRunTypeWordFormsBareKeys) {
    SetupFixture f;
    MqSetup setup(f.context);
    // Address keys are made of the net, an underscore and the run type word; an empty word leaves
    // "HARVO_", which must still be found.
    f.Load(setup, "[RUN_TYPE]\ncount=1\nname1=\n[rqmgr]\ncount=1\nname1=Peer01\n[Peer01_QR]\nHARVO_=h(1)\n",
           "5", 0, NET_HARVO, IP_DYNAMIC);
    EXPECT_EQ(setup.AddressOf(0), "h(1)");
}

TEST(MqSetup, RefusesUnsafeTextsFromTheDescription) {
    // Net and IP type are chosen so that the text is actually read: the relay matters only for the
    // Internet and the port only for a fixed address. In the last row the percent signs pass as
    // part of a queue manager name, and the refusal comes when the channel name Host05P%PATH% is
    // formed from it.
    struct Case {
        std::string_view config;
        int net, ip;
        std::string refused;
    } cases[] = {
        {"[rqmgr]\ncount=1\nname1=Peer01'\n", NET_HARVO, IP_DYNAMIC, "Peer01'"},
        {"[QL]\ncount=1\nname1=IN;rm\n", NET_HARVO, IP_DYNAMIC, "IN;rm"},
        {"[rqmgr]\ncount=1\nname1=P\n[P_QR]\ncount=1\nname1=a b\n", NET_HARVO, IP_DYNAMIC, "a b"},
        {"[rqmgr]\ncount=1\nname1=P\n[P_QR]\nHARVO_PROD=x') def ql('Y\n", NET_HARVO, IP_DYNAMIC,
         "x') def ql('Y"},
        {"[rqmgr]\ncount=1\nname1=P\n[P_QR]\nRELAYQ_PROD=R&x\n", NET_INET, IP_DYNAMIC, "R&x"},
        {"[ListenPort]\nport=1414 & reboot\n", NET_HARVO, IP_FIXED, "1414 & reboot"},
        {"[Harvo02_QR]\nRQMGR_PROD=E\"x\n", NET_HARVO, IP_DYNAMIC, "E\"x"},
        {"[rqmgr]\ncount=1\nname1=P%PATH%\n", NET_HARVO, IP_DYNAMIC, "Host05P%PATH%"},
    };
    for (const auto& c : cases) {
        SetupFixture f;
        MqSetup setup(f.context);
        // The PROD run type is put in front of every row so that keys such as RQMGR_PROD are
        // looked up.
        f.Load(setup, "[RUN_TYPE]\ncount=1\nname1=PROD\n" + std::string(c.config), "5", 0, c.net, c.ip);
        ASSERT_FALSE(setup.RefusedTexts().empty()) << c.refused;
        EXPECT_EQ(setup.RefusedTexts().front(), c.refused);
        EXPECT_NE(f.home.Read("log/cfg/20240131.log").find(c.refused), std::string::npos);
        // Being recorded as refused is not enough: the text must not have reached the model
        // either.
        for (const auto& ch : setup.Channels()) EXPECT_EQ(ch.ConnName.find('\''), std::string::npos);
        EXPECT_EQ(setup.ListenPort().find(' '), std::string::npos);
    }
}

TEST(MqSetup, RefusesCountsNoHostCouldList) {
    // 99 is the largest count accepted, for each kind of list. A refusal is recorded as section
    // and count, so that the place to correct can be found.
    struct Case {
        std::string config;
        std::string refused;  // empty: accepted
    } cases[] = {
        {"[RUN_TYPE]\ncount=2147483647\nname1=PROD\n", "[RUN_TYPE] count=2147483647"},
        {"[RUN_TYPE]\ncount=1\nname1=PROD\n[QL]\ncount=100\nname1=IN\n", "[QL] count=100"},
        {"[RUN_TYPE]\ncount=1\nname1=PROD\n[rqmgr]\ncount=1000\nname1=P\n", "[rqmgr] count=1000"},
        {"[RUN_TYPE]\ncount=1\nname1=PROD\n[rqmgr]\ncount=1\nname1=P\n[P_QR]\ncount=100\nname1=IN\n",
         "[P_QR] count=100"},
        {"[RUN_TYPE]\ncount=99\nname1=PROD\n[QL]\ncount=99\nname1=IN\n[rqmgr]\ncount=99\nname1=P\n"
         "[P_QR]\ncount=99\nname1=IN\n",
         ""},
    };
    for (const auto& c : cases) {
        SetupFixture f;
        MqSetup setup(f.context);
        f.Load(setup, c.config, "5", 0, NET_HARVO, IP_DYNAMIC);
        EXPECT_LE(setup.RunTypeNames().size(), 99u) << c.config;
        // There is one address per listed name and run type, so the two limits together bound this
        // list at 99 * 99 entries.
        EXPECT_LE(setup.HarvoAddresses().size(), 99u * 99u) << c.config;
        if (c.refused.empty()) {
            EXPECT_TRUE(setup.RefusedTexts().empty()) << c.config;
            // Names 2 to 99 are missing and read as empty. Run types keep such entries, as they
            // are chosen by index, while the local queues drop them and only IN is left.
            EXPECT_EQ(setup.RunTypeNames().size(), 99u);
            EXPECT_EQ(setup.LocalQueues(), std::vector<std::string>{"IN"});
            continue;
        }
        ASSERT_EQ(setup.RefusedTexts().size(), 1u) << c.config;
        EXPECT_EQ(setup.RefusedTexts().front(), c.refused);
        // A refused count blocks generation altogether; no script is written from a model that is
        // only partly loaded.
        EXPECT_EQ(setup.GenerateAll(), kUnsafeModel);
        EXPECT_FALSE(f.home.Exists("mq/create.cfg"));
    }
}
