/*
 * Checks how ReadMonitorSettings turns registry values into the monitor's lists, and that its
 * result code, the operator prompt and the lists agree. Each test takes a TestBed, whose temporary
 * home holds the registry file, stores values there, reads them and compares the outcome. The
 * channel count decides which chlname values are looked at, and the status table has to match the
 * names row by row.
 */
#include "mqcontrol/MonitorSettings.h"

#include <gtest/gtest.h>

#include <functional>

#include "MqTestBed.h"

using namespace mqcontrol;
using platform::PromptIcon;

// The case that lacks only qmname and the cases without a usable chlcount expect different codes
// and texts, so an operator can tell which value to add. Where the count is at fault, the queue
// manager name is expected in the lists all the same.
TEST(MonitorSettings, ResultAndMessageForEachStateOfTheRegistry) {
    const auto key = kMqConfigKey;
    struct Case {
        const char* name;
        std::function<void(platform::Registry&)> write;
        int result;
        std::string message;  // empty: none
        PromptIcon icon;
        std::string qmgr;
        std::vector<std::string> channels;
    } cases[] = {
        {"no key",
         [](platform::Registry&) {},
         kSettingsNoKey,
         kNoRegistryText,
         PromptIcon::Information,
         "",
         {}},
        {"no qmname",
         [&](platform::Registry& r) { r.SetDword(key, "chlcount", 1); },
         kSettingsNoQueueManager,
         "注册表中没有定义要监控的队列管理器。",
         PromptIcon::Error,
         "",
         {}},
        {"no chlcount",
         [&](platform::Registry& r) { r.SetString(key, "qmname", "QM1"); },
         kSettingsNoChannelCount,
         "注册表中没有定义要监控的通道数量。",
         PromptIcon::Error,
         "QM1",
         {}},
        {"chlcount as a string",
         [&](platform::Registry& r) {
             r.SetString(key, "qmname", "QM1");
             // The type matters as well as the name: a count stored as the string "2" is treated
             // like an absent one, and no channel is read.
             r.SetString(key, "chlcount", "2");
         },
         kSettingsNoChannelCount,
         "注册表中没有定义要监控的通道数量。",
         PromptIcon::Error,
         "QM1",
         {}},
        {"complete",
         [&](platform::Registry& r) {
             r.SetString(key, "qmname", "QM1");
             r.SetString(key, "chlname0", "CH0");
             r.SetString(key, "chlname1", "CH1");
             // With a count of 2 the indexes 0 and 1 are read, so this value must not appear in
             // the lists.
             r.SetString(key, "chlname2", "left from an earlier configuration");
             r.SetDword(key, "chlcount", 2);
         },
         0,
         "",
         PromptIcon::None,
         "QM1",
         {"CH0", "CH1"}},
        {"no channels",
         [&](platform::Registry& r) {
             r.SetString(key, "qmname", "QM1");
             // A count of zero is a valid configuration, unlike an absent count: the result is 0,
             // nobody is prompted and both lists stay empty.
             r.SetDword(key, "chlcount", 0);
         },
         0,
         "",
         PromptIcon::None,
         "QM1",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mqtest::TestBed bed;
        c.write(bed.registry);
        MonitorLists lists;
        EXPECT_EQ(ReadMonitorSettings(bed.registry, bed.prompt, bed.log, lists), c.result);
        if (c.message.empty()) {
            EXPECT_TRUE(bed.prompt.shown.empty());
        } else {
            // This has to be fatal, because the next lines index the first prompt.
            ASSERT_EQ(bed.prompt.shown.size(), 1u);
            EXPECT_EQ(bed.prompt.shown[0].text, c.message);
            EXPECT_EQ(bed.prompt.shown[0].icon, c.icon);
        }
        EXPECT_EQ(lists.queueManagerName, c.qmgr);
        EXPECT_EQ(lists.channelNames, c.channels);
        ASSERT_EQ(lists.statusTable.size(), c.channels.size());
        for (std::size_t i = 0; i < c.channels.size(); ++i) {
            EXPECT_EQ(lists.statusTable[i].name, c.channels[i]);
            EXPECT_EQ(lists.statusTable[i].status, 0);
            EXPECT_EQ(lists.statusTable[i].lastActivity, "");
        }
    }
}

TEST(MonitorSettings, MissingChannelNameIsSkippedWithALogLine) {
    mqtest::TestBed bed;
    // three channels counted, the second name lost
    bed.home.Write("config/registry.ini",
                   "[SOFTWARE\\Harvo\\MQ\\CONFIG]\r\n"
                   "qmname=\"QM1\"\r\n"
                   "chlname0=\"CH0\"\r\n"
                   "chlname2=\"CH2\"\r\n"
                   "chlcount=dword:00000003\r\n");

    MonitorLists lists;
    EXPECT_EQ(ReadMonitorSettings(bed.registry, bed.prompt, bed.log, lists), 0);
    // Indexes 0 to 2 are tried and 1 has no value, so the gap closes and CH2 moves to position 1.
    // A row number is therefore not the number in the registry value's name.
    EXPECT_EQ(lists.channelNames, (std::vector<std::string>{"CH0", "CH2"}));
    EXPECT_EQ(lists.statusTable.size(), 2u);
    EXPECT_EQ(bed.LogCount("mon", "chlname1"), 1);
    EXPECT_TRUE(bed.prompt.shown.empty());
}

TEST(MonitorSettings, RereadingReplacesNamesAndForgetsOldStates) {
    mqtest::TestBed bed;
    bed.WriteSettings("QM1", {"CH0", "CH1"});
    MonitorLists lists;
    ASSERT_EQ(ReadMonitorSettings(bed.registry, bed.prompt, bed.log, lists), 0);
    // Stands for the result of an earlier monitoring cycle; without it, a reread that kept old
    // rows would go unnoticed.
    lists.statusTable[0].status = MQCHS_RUNNING;
    lists.statusTable[0].lastActivity = "2024-03-05 10.00.00";

    // This writes only qmname, chlname0 and a count of 1. The chlname1 of the first configuration
    // is still in the registry, and the smaller count is what keeps it out.
    bed.WriteSettings("QM2", {"CHX"});
    ASSERT_EQ(ReadMonitorSettings(bed.registry, bed.prompt, bed.log, lists), 0);
    EXPECT_EQ(lists.queueManagerName, "QM2");
    ASSERT_EQ(lists.statusTable.size(), 1u);
    EXPECT_EQ(lists.statusTable[0].name, "CHX");
    EXPECT_EQ(lists.statusTable[0].status, 0);
}
