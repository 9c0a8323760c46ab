#include "settings/CardSettings.h"

#include <gtest/gtest.h>

#include "support/TempHome.h"

namespace {

// KeyId names one key of a token by its CKA_ID, as hex; anything else is refused, not read as "any".
TEST(CardSettings, KeyIdIsTheHexOfTheKeysIdAndSurvivesAWrite) {
    struct Case {
        const char* keyId;
        int result;
        std::string bytes;
    } cases[] = {
        {"", 0, ""},
        {"73746174696f6e", 0, "station"},
        {"00FF10", 0, std::string("\0\xff\x10", 3)},
        {"abc", settings::kCardSettingsInvalid, ""},
        {"zz", settings::kCardSettingsInvalid, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyId);
        testing_support::TempHome home;
        home.Write("config/card.ini",
                   std::string("[Card]\r\nType=pkcs11\r\nModule=libx.so\r\nKeyId=") + c.keyId + "\r\n");
        settings::CardSettings card;
        std::string error;
        EXPECT_EQ(settings::ReadCardSettings(home.Path(), card, error), c.result) << error;
        if (c.result != 0) {
            EXPECT_NE(error.find("KeyId"), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(card.keyId, c.bytes);
        ASSERT_EQ(settings::WriteCardSettings(home.Path(), card), 0);
        settings::CardSettings again;
        ASSERT_EQ(settings::ReadCardSettings(home.Path(), again, error), 0) << error;
        EXPECT_EQ(again.keyId, c.bytes);
    }
}

}  // namespace
