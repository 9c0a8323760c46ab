#pragma once
// Software cards made at test time: no key ever lives in the source tree.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "support/TempHome.h"
#include "transport/SoftwareCard.h"

namespace testing_support {

inline constexpr std::string_view kTestPin = "135790";
// Test cards open quickly: the rounds are the key file's own (above those of old files, which the
// card would seal again); the station's cards have transport::kKeyFileIterations.
inline constexpr int kTestKeyIterations = 4096;

// A new card in `dir` below the home.
inline transport::CardFiles MakeCard(const TempHome& home, std::string_view dir = "card",
                                     std::string_view pin = kTestPin) {
    platform::CreateDirectories(home.File(dir));
    transport::CardFiles files = transport::CardFiles::InDirectory(home.File(dir));
    std::string error;
    EXPECT_EQ(transport::CreateSoftwareCard(files, pin, "test station", platform::DefaultClock(), 365, error,
                                            kTestKeyIterations),
              0)
        << error;
    return files;
}

// The signature text the card makes over `data`, straight through the card operations.
inline std::string SignWithCard(const transport::CardFiles& files, std::string_view data,
                                std::string_view pin = kTestPin) {
    transport::SoftwareCard card(files);
    EXPECT_EQ(card.SpcInitEnvEx(), transport::kSpcOk);
    EXPECT_EQ(card.SpcVerifyPIN(pin), transport::kSpcOk);
    std::string raw, text;
    std::size_t rawLength = 381, length = 200;
    EXPECT_EQ(card.SpcSignData(data, raw, rawLength), transport::kSpcOk);
    EXPECT_EQ(card.SpcEncodePEM(raw, text, length), transport::kSpcOk);
    return text;
}

}  // namespace testing_support
