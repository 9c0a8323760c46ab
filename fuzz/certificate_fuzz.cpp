// Certificates as the station takes them from files (the card's, the data centre's): PEM or DER
// bytes, parsed, fingerprinted, and their key loaded to check a signature. What does not parse gives
// no fingerprint and a key that refuses to verify; what parses gives a fingerprint of 32 bytes.
#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "transport/OpenSsl.h"
#include "transport/Signature.h"
#include "transport/SoftwareCard.h"

namespace {

constexpr const char* kName = "certificate";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzHome home;  // checks the build's literals like every program
    std::string_view bytes = fuzz::AsText(data, size);
    const bool parsed = transport::ossl::ParseCertificate(bytes) != nullptr;
    std::string fingerprint = transport::CertificateFingerprint(bytes);
    if (parsed != !fingerprint.empty()) fuzz::Broken(kName, "parsed and fingerprinted disagree");
    if (parsed && fingerprint.size() != 32 * 3 - 1) fuzz::Broken(kName, "a fingerprint not of 32 bytes");

    transport::VerifyKey key;
    std::string why;
    int loaded = key.Load(bytes, why);
    if (loaded != transport::kVerifyOk) {
        if (key.Loaded() || why.empty()) fuzz::Broken(kName, "a refused certificate without a reason");
        if (key.Verify("data", "sig", why) == transport::kVerifyOk) fuzz::Broken(kName, "no key verified");
        return 0;
    }
    if (!key.LoadedFrom(bytes)) fuzz::Broken(kName, "the key forgets its certificate");
    if (key.Verify("data", std::string(72, '\x30'), why) == transport::kVerifyOk)
        fuzz::Broken(kName, "a made-up signature verified");
    transport::VerifyWithCertificate(bytes, "data", "\x30\x06\x02\x01\x01\x02\x01\x01", why);
    return 0;
}
