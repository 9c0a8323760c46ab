#pragma once
// The software IC card: a P-256 private key kept in a PKCS#8 file encrypted with the card's PIN, and
// the certificate of its public key. Opening the environment reads the sealed key; the PIN check is its
// decryption, so only the right PIN opens the card; signing makes an ECDSA/SHA-256 signature in DER,
// which SpcEncodePEM turns into one line of base64 (at most 96 characters).
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "transport/CardInterface.h"
#include "transport/OpenSsl.h"

namespace transport {

struct CardFiles {
    std::string keyFile;   // PIN-encrypted PKCS#8 PEM
    std::string certFile;  // X.509 certificate, PEM
    // card.key and card.cer in `dir` (with or without a trailing separator).
    static CardFiles InDirectory(std::string_view dir);
};

// Where the card lives unless the settings say otherwise: below the station's home.
inline constexpr std::string_view kDefaultCardDirectory = "card";

// PBKDF2-HMAC-SHA256 rounds a key file is sealed with: today's guidance for it, so that guessing an
// 8-digit PIN from a stolen file costs years of a core, not hours.
inline constexpr int kKeyFileIterations = 600000;

// Earlier versions sealed key files with OpenSSL's default of 2,048 rounds: a file sealed with that
// many or fewer is sealed again with kKeyFileIterations at the next login. The rounds a file records
// are what opening it costs, so a test may make its cards quicker to open; the station never does.
inline constexpr int kLegacyKeyFileIterations = 2048;

// The PBKDF2 rounds recorded in a sealed key (PBES2); -1 when it is sealed some other way.
int SealedKeyIterations(const X509_SIG* sealed);

// The longest PIN the settings can hold for the card.
inline constexpr std::size_t kMaxPinLength = 20;

class SoftwareCard final : public CardInterface {
  public:
    explicit SoftwareCard(CardFiles files);
    ~SoftwareCard() override;

    // kSpcNoCard when the key file cannot be read, kSpcBadCardFile when it holds no encrypted key.
    int SpcInitEnvEx() override;
    // kSpcNotOpen, kSpcPinIncorrect, kSpcBadCardFile (the key is not P-256). A key file of an earlier
    // version (kLegacyKeyFileIterations) is sealed again with kKeyFileIterations (logged; a failure
    // keeps the old file, which still opens).
    int SpcVerifyPIN(std::string_view pin) override;
    // kSpcPinNotVerified, kSpcSignFailed, kSpcBufferTooSmall.
    int SpcSignData(std::string_view data, std::string& raw, std::size_t& rawLength) override;
    // kSpcBufferTooSmall (then `length` tells the size needed).
    int SpcEncodePEM(std::string_view raw, std::string& text, std::size_t& length) override;
    std::string SpcGetErrMsg(int code) const override;
    void SpcClearEnv() override;
    // The opened key is only read by a signature (OpenSSL's keys are safe to share for that).
    bool SignsConcurrently() const override { return true; }

    const CardFiles& Files() const { return files_; }

  private:
    struct SealedKeyFree {
        void operator()(X509_SIG* p) const { X509_SIG_free(p); }
    };
    CardFiles files_;
    std::unique_ptr<X509_SIG, SealedKeyFree> sealed_;
    ossl::Pkey key_;
};

// Makes a new card: a fresh P-256 key sealed with `pin` (PKCS#8, AES-256-CBC, PBKDF2-HMAC-SHA256 of
// `iterations` rounds; fewer only where a test must stay quick) in a file only
// its owner may read, and a self-signed certificate with common name `subject` (UTF-8), valid from now
// for `validDays` days. Existing files are replaced; the directories must exist. Returns 0, or -1 with
// the reason in `error` (an empty or too long PIN, a file that cannot be written, OpenSSL failing).
int CreateSoftwareCard(const CardFiles& files, std::string_view pin, std::string_view subject,
                       const platform::Clock& clock, int validDays, std::string& error,
                       int iterations = kKeyFileIterations);

// SHA-256 fingerprint of a PEM or DER certificate as "AB:CD:…", empty when it is not one.
std::string CertificateFingerprint(std::string_view certificate);

}  // namespace transport
