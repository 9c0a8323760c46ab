/*
 * Checks that signature verifications queued with Start come back from Take in the order they were
 * started, each with its own verdict and certificate. The fixture makes two cards in a temporary
 * home and signs the same text with both, so a case can differ from the good one in a single
 * input. The tests then cover what empties the queue and how many checks may wait in it.
 */
#include "transport/VerifyingAhead.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CardHome.h"
#include "platform/FileSystem.h"
#include "support/TempHome.h"

namespace {

using testing_support::TempHome;

class VerifyingAheadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        transport::CardFiles station = testing_support::MakeCard(home, "station");
        transport::CardFiles other = testing_support::MakeCard(home, "other");
        std::string text;
        platform::ReadWholeFile(station.certFile, text);
        // Each certificate gets its own copy, so text can be reused for the second card.
        cert = std::make_shared<const std::string>(text);
        platform::ReadWholeFile(other.certFile, text);
        otherCert = std::make_shared<const std::string>(text);
        good = testing_support::SignWithCard(station, "receipt A");
        byOther = testing_support::SignWithCard(other, "receipt A");
    }
    TempHome home;
    std::shared_ptr<const std::string> cert, otherCert;
    std::string good, byOther;
};

// Answers come back in the order asked, each for its own bytes, also when several threads make them
// and finish out of order.
TEST_F(VerifyingAheadTest, EachAnswerIsTheCheckOfItsOwnBytesInTheOrderAsked) {
    struct Case {
        const char* name;
        std::shared_ptr<const std::string> cert;
        // One case's data is 14 bytes: nine of text, a NUL and four more. It must verify against
        // the signature of the nine alone.
        std::string signature, data;
        bool verified;
    } cases[] = {
        {"the station's signature", cert, good, "receipt A", true},
        {"data up to its first NUL", cert, good, std::string("receipt A\0tail", 14), true},
        {"other data", cert, good, "receipt B", false},
        {"another card's signature", cert, byOther, "receipt A", false},
        {"another certificate", otherCert, good, "receipt A", false},
        {"not base64", cert, "not base64!", "receipt A", false},
        {"no certificate in the bytes", std::make_shared<const std::string>("none"), good, "receipt A",
         false},
    };
    transport::VerifyingAhead ahead(3);
    std::vector<const Case*> asked;
    // Five rounds of seven cases put 35 checks in the queue before the first Take, so the queue's
    // bound must not be below that.
    for (int round = 0; round < 5; ++round)
        for (const Case& c : cases) {
            ASSERT_TRUE(ahead.Start(c.cert, c.signature, c.data));
            asked.push_back(&c);
        }
    EXPECT_EQ(ahead.Waiting(), asked.size());
    for (const Case* c : asked) {
        SCOPED_TRACE(c->name);
        std::optional<transport::VerifiedAhead> answer = ahead.Take(c->signature, c->data);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->verified, c->verified);
        // Compares pointers, not text: the answer must carry the very object given to Start.
        EXPECT_EQ(answer->certificate, c->cert);
    }
    EXPECT_EQ(ahead.Waiting(), 0u);
    EXPECT_FALSE(ahead.Take(good, "receipt A")) << "nothing asked";
}

// The pass asks for the message at its turn: other bytes mean the checks ahead are of no use any more.
TEST_F(VerifyingAheadTest, OtherBytesThanTheFirstAskedForgetEverything) {
    transport::VerifyingAhead ahead(2);
    ASSERT_TRUE(ahead.Start(cert, good, "receipt A"));
    ASSERT_TRUE(ahead.Start(cert, good, "receipt B"));
    // This check was queued, but second. Take looks only at the oldest, and the mismatch discards
    // both.
    EXPECT_FALSE(ahead.Take(good, "receipt B"));
    EXPECT_EQ(ahead.Waiting(), 0u);
    EXPECT_FALSE(ahead.Take(good, "receipt A"));

    ASSERT_TRUE(ahead.Start(cert, good, "receipt A"));
    ahead.Drop();
    EXPECT_EQ(ahead.Waiting(), 0u);
    // Drop empties the queue but leaves the object usable.
    ASSERT_TRUE(ahead.Start(cert, good, "receipt A"));
    std::optional<transport::VerifiedAhead> answer = ahead.Take(good, "receipt A");
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->verified);
}

TEST_F(VerifyingAheadTest, NoMoreThanItsBoundWaitAndNoneWithoutACertificate) {
    transport::VerifyingAhead ahead(1);
    EXPECT_FALSE(ahead.Start(nullptr, good, "receipt A"));
    // The refused null certificate took up no place, so the full bound still fits; identical
    // requests each count.
    for (std::size_t i = 0; i < transport::kMaxVerifiedAhead; ++i)
        ASSERT_TRUE(ahead.Start(cert, good, "receipt A"));
    EXPECT_FALSE(ahead.Start(cert, good, "receipt A"));
    // Taking one answer frees exactly the place the next Start needs.
    ASSERT_TRUE(ahead.Take(good, "receipt A"));
    EXPECT_TRUE(ahead.Start(cert, good, "receipt A"));
}

}  // namespace
