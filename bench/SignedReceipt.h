#pragma once
// A receipt as the data-centre stand-in sends it to a bench home's station: header and body, signed
// with the data centre's key from the home's peer/ directory.
#include <string>

#include "BenchHome.h"
#include "message/HeadLayout.h"
#include "message/Header.h"
#include "peer/DataCentre.h"
#include "peer/ReceiptBuilder.h"
#include "settings/SecretStore.h"
#include "transport/CardSigner.h"
#include "transport/SoftwareCard.h"

namespace bench {

// Signs receipts as the data centre does, its key opened once for all of them.
class ReceiptSigner {
  public:
    explicit ReceiptSigner(const BenchHome& home)
        : key_(transport::CardFiles::InDirectory(home.Dir() + "peer")), signer_(key_) {
        settings::SecretStore(home.Dir() + "peer/secret.ini", "peer").Get(peer::kPinSecret, pin_);
    }
    // The receipt of `type` ("ENT201", "ENT301") for `bill`; empty when the data centre's key does not
    // sign.
    std::string Sign(const std::string& bill, std::string_view type = "ENT201") {
        peer::Judgement j{"ENT", bill, true, ""};
        std::string body = peer::ReceiptBody(std::string(402, ' '), j, type, "20260506093000");
        std::string receipt = peer::ReceiptMessage(j, type, "000000000000DC0001", "20260506093000", body);
        std::string signature;
        std::size_t length = 200;
        if (signer_.ChangeSign(message::SignedPart(receipt), signature, length, pin_) != 0) return {};
        message::PlaceSignature(receipt, std::string_view(signature).substr(0, length));
        return receipt;
    }

  private:
    transport::SoftwareCard key_;
    transport::CardSigner signer_;
    std::string pin_;
};

// Empty when the data centre's key does not sign.
inline std::string SignedReceipt(const BenchHome& home, const std::string& bill = "BENCH0001.ENT") {
    return ReceiptSigner(home).Sign(bill);
}

// The signature text of a message's header, without the blanks that fill its field.
inline std::string SignatureText(const std::string& message) {
    constexpr message::HeadSpan kField = message::Span(message::HeadField::Signature);
    std::string signature = message.substr(kField.offset, kField.length);
    signature.erase(signature.find_last_not_of(' ') + 1);
    return signature;
}

}  // namespace bench
