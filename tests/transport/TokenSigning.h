#pragma once
// Signing through a PKCS#11 card as the send pass does, shared by the tests on SoftHSM2 and on the
// fake module (both hold a token whose user PIN is kTokenPin).
#include <string>
#include <string_view>

#include "transport/CardSigner.h"
#include "transport/Pkcs11Card.h"

namespace testing_support {

inline constexpr std::string_view kTokenPin = "135790";

// Signs `data` through the signer into a cleared 200-byte field.
struct Signing {
    explicit Signing(transport::Pkcs11CardConfig config) : card(std::move(config)) {}
    int Sign(std::string_view data, std::string_view pin = kTokenPin) {
        text.clear();
        length = 200;
        return signer.ChangeSign(data, text, length, pin);
    }
    transport::Pkcs11Card card;
    transport::CardSigner signer{card};
    std::string text;
    std::size_t length = 200;
};

}  // namespace testing_support
