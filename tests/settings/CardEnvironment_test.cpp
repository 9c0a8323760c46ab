// What a card's module needs from a service's environment, and the names an environment file sets.
#include "settings/CardEnvironment.h"

#include <gtest/gtest.h>

namespace {

using settings::CardSettings;

TEST(CardEnvironment, ASoftHsmModuleNeedsItsConfigurationAndNoOtherCardNeedsAnything) {
    const struct {
        CardSettings::Kind kind;
        std::string module;
        std::vector<std::string> needs;
    } cases[] = {
        {CardSettings::Kind::Software, "", {}},
        {CardSettings::Kind::Pkcs11, "/usr/lib/softhsm/libsofthsm2.so", {"SOFTHSM2_CONF"}},
        {CardSettings::Kind::Pkcs11, "libsofthsm2.so", {"SOFTHSM2_CONF"}},
        {CardSettings::Kind::Pkcs11, "C:\\SoftHSM2\\lib\\SoftHSM2-x64.dll", {"SOFTHSM2_CONF"}},
        {CardSettings::Kind::Pkcs11, "/usr/lib/x86_64-linux-gnu/opensc-pkcs11.so", {}},
        {CardSettings::Kind::Pkcs11,
         "/opt/softhsm-tools/vendor-pkcs11.so",
         {}},  // only the file's name counts
    };
    for (const auto& c : cases) {
        CardSettings card;
        card.kind = c.kind;
        card.module = c.module;
        EXPECT_EQ(settings::CardEnvironmentNeeds(card), c.needs) << c.module;
    }
}

TEST(CardEnvironment, AnEnvironmentFileSetsTheNamesOfItsAssignmentsOnly) {
    EXPECT_EQ(
        settings::EnvironmentFileNames("# SOFTHSM2_CONF=/commented\n"
                                       "; STATION_MQ_MODE=client\n"
                                       "\n"
                                       "SOFTHSM2_CONF=/var/lib/station/demo/card/softhsm/softhsm2.conf\r\n"
                                       "  STATION_MQ_MODE = client\n"
                                       "not an assignment\n"
                                       "SOFTHSM2_CONF=again"),
        (std::vector<std::string>{"SOFTHSM2_CONF", "STATION_MQ_MODE"}));
    EXPECT_TRUE(settings::EnvironmentFileNames("").empty());
}

}  // namespace
