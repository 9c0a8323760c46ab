#pragma once
// Putting a new card on a PKCS#11 token, for the demo home, the tests and the benchmarks: the token is
// initialised with its SO PIN and the user's PIN, the key pair is made on the token (the private key
// never leaves it), and its certificate is issued and stored beside the key. The PINs only ever pass
// through this process's memory, never a command line or the environment.
#include <string>
#include <string_view>

namespace transport {

struct TokenRequest {
    enum class Key { EcP256, Rsa2048, None };
    std::string module;      // the PKCS#11 module
    std::string tokenLabel;  // the new token's label (at most 32 bytes)
    std::string keyLabel;    // label of the key pair and the certificate
    std::string subject;     // common name of the certificate (UTF-8)
    Key key = Key::EcP256;
    int validDays = 3650;
    std::string keyId = {};  // the CKA_ID of the key pair and the certificate; empty: the label's bytes
};

// Initialises the first uninitialised token of the module and fills it as `request` says. For an EC
// key the certificate (PEM) goes into `certificatePem`: issued by a throwaway demo issuer, since the
// data centre checks the station's signatures against the key in it and nothing more; it carries
// CKA_ID, CKA_ISSUER and CKA_SERIAL_NUMBER. Returns 0, or -1 with the reason in `error`.
int MakeToken(const TokenRequest& request, std::string_view soPin, std::string_view pin,
              std::string& certificatePem, std::string& error);

// Puts one more key pair (and, for an EC key, its certificate) on the initialised token labelled
// request.tokenLabel, logged in with the user's `pin`. Returns 0, or -1 with the reason in `error`.
int AddKeyToToken(const TokenRequest& request, std::string_view pin, std::string& certificatePem,
                  std::string& error);

// SoftHSM2 kept in one directory: `dir`/softhsm2.conf naming `dir`/tokens/ (both made here). Returns
// the configuration's path, which SOFTHSM2_CONF must name before the module is loaded; empty with the
// reason in `error` when the files cannot be written.
std::string WriteSoftHsmConfig(std::string_view dir, std::string& error);

// Where Debian installs the SoftHSM2 module; empty when it is not installed.
std::string SoftHsmModulePath();

}  // namespace transport
