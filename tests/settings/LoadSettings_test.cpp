/*
 * Checks how LoadSettings fills a Station from the files under its home directory, and what it
 * leaves behind when a file is missing, malformed or too large. Each test builds a StationHome,
 * writes the files it needs, then calls LoadSettings with a RecordingPrompt. Results are read from
 * the return value, the optional code, the station's fields, the prompts shown and the day log.
 */
#include "settings/LoadSettings.h"

#include <gtest/gtest.h>

#include "StationHome.h"
#include "platform/Profile.h"
#include "settings/ConfigFile.h"
#include "support/RecordingPrompt.h"

using namespace settings;

TEST(LoadSettings, LoadsTheRecordAndTheSenderIdFromTheHomeItIsGiven) {
    settings_test::StationHome s;  // not the current directory
    s.WriteConfig(settings_test::kConfig);
    s.home.Write("config/port.ini", "000000000000123456");
    testing_support::RecordingPrompt prompt;
    // Starts at 1 so that the 0 expected below proves LoadSettings wrote it.
    int code = 1;
    ASSERT_EQ(LoadSettings(s.station, prompt, &code), 0);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(s.station.HomeDir, s.home.Path());
    EXPECT_EQ(s.station.LogModuleName, "MFT");
    EXPECT_EQ(s.station.SENDID, "000000000000123456");
    // Two [UPDIR] sections plus one [DWONDIR] in kConfig.
    EXPECT_EQ(s.station.Settings.ItemCount, 3);
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(LoadSettings, AFailedReadIsLoggedUnderTheOldModuleAndLeavesIt) {
    settings_test::StationHome s;
    s.station.LogModuleName = "ENT";
    s.home.Write("config/port.ini", "000000000000123456");
    testing_support::RecordingPrompt prompt;
    int code = 0;
    EXPECT_EQ(LoadSettings(s.station, prompt, &code), kLoadFailed);
    EXPECT_EQ(code, kConfigCannotOpen);
    // Both lines carry 09:00:00 because StationHome fixes the clock; -1000 is the code's value in
    // the log.
    EXPECT_EQ(s.DayLog("ENT"), "09:00:00 不能打开配置文件\r\n09:00:00 读取配置文件出错,错误代码:-1000\r\n");
    EXPECT_EQ(s.station.LogModuleName, "ENT");
    EXPECT_EQ(s.station.SENDID, "");  // port.ini is not read
    EXPECT_TRUE(prompt.shown.empty());

    // The first 7 characters are "[ITEMS]", so only the opening marker changes and the file still
    // opens.
    s.WriteConfig(std::string(settings_test::kConfig).replace(0, 7, "[ITEM]"));
    EXPECT_EQ(LoadSettings(s.station, prompt, &code), kLoadFailed);
    EXPECT_EQ(code, kConfigNoItemsStart);
}

TEST(LoadSettings, AMissingPortFileIsShownAfterTheSettingsAreLoaded) {
    settings_test::StationHome s;
    s.WriteConfig(settings_test::kConfig);
    testing_support::RecordingPrompt prompt;
    EXPECT_EQ(LoadSettings(s.station, prompt), kLoadFailed);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "找不到port.ini文件!");
    EXPECT_EQ(prompt.shown[0].icon, platform::PromptIcon::Error);
    // Unlike a failed config read, this failure comes after the module has switched.
    EXPECT_EQ(s.station.LogModuleName, "MFT");
    EXPECT_EQ(s.station.Settings.SystemName, "MFT");
    // Zero-based: the download item follows the two upload items at 0 and 1.
    EXPECT_EQ(s.station.DownloadItemIndex, 2);
}

TEST(LoadSettings, ASettingsFileTooLargeToReadIsNamedShownAndLogged) {
    settings_test::StationHome s;
    s.WriteConfig(settings_test::kConfig);
    s.home.Write("config/port.ini", "000000000000123456");
    s.station.ModuleDir = s.home.Dir();
    const std::string oversized = std::string(platform::kMaxProfileBytes + 1, ';');
    for (std::string file : {"config/VOZUririv.ini", "config/card.ini", "config/upload.ini"}) {
        SCOPED_TRACE(file);
        s.home.Write(file, oversized);
        testing_support::RecordingPrompt prompt;
        EXPECT_EQ(LoadSettings(s.station, prompt), kLoadFailed);
        // The sizes are spelled out, so changing kMaxProfileBytes means changing this text too.
        const std::string says =
            "设置文件" + s.home.File(file) + "有1048577字节，超过1048576字节的上限，不予读取";
        ASSERT_EQ(prompt.shown.size(), 1u);
        EXPECT_EQ(prompt.shown[0].text, says);
        EXPECT_NE(s.DayLog("MFT").find(says), std::string::npos);
        EXPECT_EQ(OversizedSettingsFile(s.station), says);
        // Also makes this file readable again, so the next pass has only one oversized file.
        s.home.Write(file, std::string(platform::kMaxProfileBytes, ';'));  // at the limit: read
        EXPECT_EQ(LoadSettings(s.station, prompt), 0);
        EXPECT_EQ(OversizedSettingsFile(s.station), "");
    }
}
