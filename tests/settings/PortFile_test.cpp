/*
 * Checks the sender id in config/port.ini: PadSenderId brings an entry to 18 characters,
 * SaveSenderId stores that form in the Station and the file, and ReadPortFile takes at most 18
 * characters back without padding.
 */
#include "settings/PortFile.h"

#include <gtest/gtest.h>

#include "StationHome.h"
#include "support/RecordingPrompt.h"

using namespace settings;

TEST(PortFile, TheOperatorsEntryIsRightAlignedAndPaddedWithZeros) {
    struct Case {
        const char* entry;
        const char* stored;
    };
    // Trailing blanks and tabs go before padding, but a leading blank counts: blank, A, B is 3
    // characters and gets 15 zeros. An entry over 18 keeps its first 18, so 12345678901234567890
    // loses the final 90.
    const Case cases[] = {
        {"12345", "000000000000012345"},
        {"ABC12   ", "0000000000000ABC12"},
        {"ABC12\t ", "0000000000000ABC12"},
        {" AB", "000000000000000 AB"},
        {"", "000000000000000000"},
        {"123456789012345678", "123456789012345678"},
        {"12345678901234567890", "123456789012345678"},
    };
    for (const Case& c : cases) EXPECT_EQ(PadSenderId(c.entry), c.stored) << c.entry;
}

TEST(PortFile, SavedSenderIdReadsBackAndAShortFileGivesAShortId) {
    settings_test::StationHome s;
    testing_support::RecordingPrompt prompt;
    ASSERT_EQ(SaveSenderId(s.station, "ABC12  ", prompt), 0);
    EXPECT_EQ(s.station.SENDID, "0000000000000ABC12");
    EXPECT_EQ(s.home.Read("config/port.ini"), "0000000000000ABC12");  // no line end
    std::string id;
    ASSERT_EQ(ReadPortFile(s.station.HomeDir, id), 0);
    EXPECT_EQ(id, "0000000000000ABC12");

    s.home.Write("config/port.ini", "1234567890");
    ASSERT_EQ(ReadPortFile(s.station.HomeDir, id), 0);
    EXPECT_EQ(id, "1234567890");
    // Of these 23 characters the first 18 are taken, 17 zeros and the 1.
    s.home.Write("config/port.ini", "00000000000000000123456");
    ASSERT_EQ(ReadPortFile(s.station.HomeDir, id), 0);
    EXPECT_EQ(id, "000000000000000001");
    EXPECT_TRUE(prompt.shown.empty());
}

TEST(PortFile, AFailedSaveIsShownAndLogged) {
    settings_test::StationHome s;
    s.station.LogModuleName = "MFT";
    testing_support::RecordingPrompt prompt;
    // The rmdir below removes only an empty directory, so .keep has to go first; without the
    // directory the file cannot be opened for writing.
    platform::RemoveFile(s.home.File("config/.keep"));
    ::rmdir(s.home.File("config").c_str());
    EXPECT_EQ(SaveSenderId(s.station, "7", prompt), kPortFileNotWritten);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].text, "保存SENDID信息时打开文件出错!");
    EXPECT_EQ(prompt.shown[0].icon, platform::PromptIcon::Error);
    EXPECT_NE(s.DayLog("MFT").find("保存SENDID信息失败"), std::string::npos);
    std::string id;
    EXPECT_EQ(ReadPortFile(s.station.HomeDir, id), kPortFileMissing);
}
