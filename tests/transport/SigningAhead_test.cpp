#include "transport/SigningAhead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Signs "SIG:" + data, notes what it was asked in order, and holds a signature while `held` is set,
// so that a test knows one is being made.
class GatedCard final : public transport::CardInterface {
  public:
    int SpcInitEnvEx() override { return 0; }
    int SpcVerifyPIN(std::string_view) override { return 0; }
    int SpcSignData(std::string_view data, std::string& raw, std::size_t& rawLength) override {
        std::unique_lock<std::mutex> g(lock);
        asked.emplace_back(data);
        // Announced before the wait below, so WaitUntilSigning returns while the signature is
        // still held. The wait gives up the lock, which lets the test thread call Release or Asked
        // meanwhile.
        signing = true;
        changed.notify_all();
        changed.wait(g, [this] { return !held; });
        signing = false;
        raw = "SIG:" + std::string(data);
        rawLength = raw.size();
        // The raw text is filled in for "bad" too, so a test can match a failed answer to its
        // request.
        return data == "bad" ? transport::kSpcSignFailed : transport::kSpcOk;
    }
    // Passes the raw text through unchanged, so the finished signature can be compared directly
    // with "SIG:" and the data.
    int SpcEncodePEM(std::string_view raw, std::string& text, std::size_t& length) override {
        text = std::string(raw);
        length = text.size();
        return 0;
    }
    std::string SpcGetErrMsg(int) const override { return "card error"; }
    void SpcClearEnv() override {}

    void Hold() {
        std::lock_guard<std::mutex> g(lock);
        held = true;
    }
    void Release() {
        std::lock_guard<std::mutex> g(lock);
        held = false;
        changed.notify_all();
    }
    // Call Hold first: without it the card may set and clear signing before this thread looks, and
    // the wait would not end.
    void WaitUntilSigning() {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [this] { return signing; });
    }
    std::vector<std::string> Asked() {
        std::lock_guard<std::mutex> g(lock);
        return asked;
    }

    std::mutex lock;
    std::condition_variable changed;
    bool held = false, signing = false;
    std::vector<std::string> asked;
};

class SigningAheadTest : public ::testing::Test {
  protected:
    // Opens the card's environment the way a pass does: by its first signature, made at its turn.
    void OpenCard() {
        // The card notes this request as well, which is why the expected lists begin with "first".
        std::string text;
        std::size_t length = 200;
        ASSERT_EQ(signer.ChangeSign("first", text, length, "pin"), 0);
    }

    GatedCard card;
    transport::CardSigner signer{card};
};

TEST_F(SigningAheadTest, AnswersComeInTheOrderAskedForTheBytesAsked) {
    transport::SigningAhead ahead(signer);
    EXPECT_FALSE(ahead.Start("m1", 200)) << "nothing is asked of a card whose PIN was not presented yet";
    OpenCard();
    const std::vector<std::string> messages = {"m1", "m2", "bad", "m4"};
    // All four are asked before the first is taken, so the answers have to wait in order; the
    // failure of "bad" in third place must not disturb "m4" behind it.
    for (const std::string& m : messages) ASSERT_TRUE(ahead.Start(m, 200));
    for (const std::string& m : messages) {
        std::optional<transport::CardAnswer> a = ahead.Take(m);
        ASSERT_TRUE(a.has_value()) << m;
        EXPECT_EQ(a->code, m == "bad" ? transport::kSpcSignFailed : transport::kSpcOk);
        EXPECT_EQ(a->raw.substr(0, a->rawLength), "SIG:" + m);
    }
    EXPECT_EQ(ahead.Waiting(), 0u);
    EXPECT_FALSE(ahead.Take("m5").has_value()) << "nothing was asked";
    EXPECT_EQ(card.Asked(), (std::vector<std::string>{"first", "m1", "m2", "bad", "m4"}));

    // an answer stands for ChangeSign's own calls of the card: its text is the signature's, and its
    // failure is told as the card's
    ASSERT_TRUE(ahead.Start("m6", 200));
    ASSERT_TRUE(ahead.Start("bad", 200));
    // The two Takes run from left to right, matching the order of the Starts; swapped, the first
    // would ask for other bytes and drop both.
    std::optional<transport::CardAnswer> signed6 = ahead.Take("m6"), failed = ahead.Take("bad");
    ASSERT_TRUE(signed6 && failed);
    std::string text;
    std::size_t length = 200;
    EXPECT_EQ(signer.ChangeSign("m6", text, length, "pin", &*signed6), 0);
    EXPECT_EQ(text.substr(0, length), "SIG:m6");
    length = 200;
    EXPECT_EQ(signer.ChangeSign("bad", text, length, "pin", &*failed), transport::kSignFailed);
    // Five requests up to "m4" and the two made ahead here; ChangeSign used the answers handed to
    // it, or the count would be 9.
    EXPECT_EQ(card.Asked().size(), 7u) << "neither was asked of the card again";
}

TEST_F(SigningAheadTest, OtherBytesThanAskedForForgetEverythingAskedAhead) {
    OpenCard();
    transport::SigningAhead ahead(signer);
    ASSERT_TRUE(ahead.Start("m1", 200));
    ASSERT_TRUE(ahead.Start("m2", 200));
    EXPECT_FALSE(ahead.Take("other").has_value());
    EXPECT_EQ(ahead.Waiting(), 0u);
    // "m2" had been asked for, but the mismatch above dropped it along with "m1".
    EXPECT_FALSE(ahead.Take("m2").has_value());
}

TEST_F(SigningAheadTest, DroppingWaitsForTheSignatureBeingMadeAndNeverAsksForTheRest) {
    OpenCard();
    transport::SigningAhead ahead(signer);
    card.Hold();
    ASSERT_TRUE(ahead.Start("m1", 200));
    card.WaitUntilSigning();
    // "m1" already holds one place while it is being signed, so the loop adds kMaxSignaturesAhead
    // - 1 more and the next Start finds no room.
    for (std::size_t i = 1; i < transport::kMaxSignaturesAhead; ++i)
        ASSERT_TRUE(ahead.Start("m" + std::to_string(i + 1), 200));
    EXPECT_FALSE(ahead.Start("one too many", 200));
    EXPECT_EQ(ahead.Waiting(), transport::kMaxSignaturesAhead);

    // Drop blocks until the held signature is finished, so it runs on its own thread and leaves
    // this one free to release the card.
    std::thread dropping([&] { ahead.Drop(); });
    // Drop forgets what the card has not taken up before it waits for the one being made
    while (ahead.Waiting() != 1) std::this_thread::yield();
    // Released only after the count has fallen to 1: any earlier, the card could go on to "m2"
    // before Drop had forgotten it.
    card.Release();
    dropping.join();
    EXPECT_EQ(ahead.Waiting(), 0u);
    EXPECT_EQ(card.Asked(), (std::vector<std::string>{"first", "m1"}));
    ASSERT_TRUE(ahead.Start("again", 200)) << "asking goes on after a drop";
    EXPECT_TRUE(ahead.Take("again").has_value());
}

TEST_F(SigningAheadTest, ASignatureAskedForIsMadeBeforeTheSignerIsFreeAgain) {
    OpenCard();
    // Declared outside the block because the thread is joined after ahead is gone.
    std::thread releasing;
    {
        transport::SigningAhead ahead(signer);
        card.Hold();
        ASSERT_TRUE(ahead.Start("m1", 200));
        card.WaitUntilSigning();
        // The release comes from another thread, since this one may already be waiting in the
        // destructor of ahead at the closing brace.
        releasing = std::thread([&] { card.Release(); });
    }  // the end waits for the signature being made: the card is the caller's alone again
    releasing.join();
    {
        std::lock_guard<std::mutex> g(card.lock);
        EXPECT_FALSE(card.signing);
    }
    EXPECT_EQ(card.Asked(), (std::vector<std::string>{"first", "m1"}));
}

// A software key: signs on any number of threads at once. With `company` set, the first signature is
// held until a second one is being made beside it, which only several signers can do.
class ConcurrentCard final : public transport::CardInterface {
  public:
    int SpcInitEnvEx() override { return 0; }
    int SpcVerifyPIN(std::string_view) override { return 0; }
    bool SignsConcurrently() const override { return true; }
    int SpcSignData(std::string_view data, std::string& raw, std::size_t& rawLength) override {
        {
            std::unique_lock<std::mutex> g(lock);
            ++started;
            changed.notify_all();
            // a guard against a hang only: the assertion is on `overlapped`
            if (company && data == "m0")
                overlapped = changed.wait_for(g, std::chrono::minutes(1), [this] { return started > 1; });
        }
        raw = "SIG:" + std::string(data);
        rawLength = raw.size();
        return transport::kSpcOk;
    }
    int SpcEncodePEM(std::string_view raw, std::string& text, std::size_t& length) override {
        text = std::string(raw);
        length = text.size();
        return 0;
    }
    std::string SpcGetErrMsg(int) const override { return "card error"; }
    void SpcClearEnv() override {}

    std::mutex lock;
    std::condition_variable changed;
    int started = 0;  // signatures begun: one begun while the first waits was made beside it
    bool company = false, overlapped = false;
};

TEST(SigningAheadConcurrently, ACardThatSignsConcurrentlyIsAskedBesideItselfAndAnswersStayInOrder) {
    ConcurrentCard card;
    // several signers only where a processor is left for the pass besides two of them
    card.company = std::thread::hardware_concurrency() > 2;
    transport::CardSigner signer{card};
    std::string text;
    std::size_t length = 200;
    ASSERT_EQ(signer.ChangeSign("first", text, length, "pin"), 0);
    transport::SigningAhead ahead(signer);
    std::vector<std::string> messages;
    for (int i = 0; i < 40; ++i) messages.push_back("m" + std::to_string(i));
    for (const std::string& m : messages) ASSERT_TRUE(ahead.Start(m, 200));
    for (const std::string& m : messages) {
        std::optional<transport::CardAnswer> a = ahead.Take(m);
        ASSERT_TRUE(a.has_value()) << m;
        EXPECT_EQ(a->raw.substr(0, a->rawLength), "SIG:" + m);
    }
    if (card.company) {
        EXPECT_TRUE(card.overlapped) << "a second signature was made beside the first";
    }
    EXPECT_EQ(ahead.Waiting(), 0u);
}

}  // namespace
