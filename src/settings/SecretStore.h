#pragma once
// The station's named secrets: the card PIN (kPinSecret) and the transport's secure-object password
// (kSecurePasswordSecret). They live in one file beside the settings, config/secret.ini, that only its
// owner, the running user, may read and write (0600), one `name=value` line each. A store that its
// group or others can reach, or that another user owns, is refused, with a log line that says how to mend it.
// No secret is ever logged or printed, and there is no built-in value: a secret that was never stored reads
// as missing.
//
// On Windows the file's text is sealed with DPAPI for the account that writes it (the service's), and
// its DACL grants the owner, SYSTEM and the Administrators only; a store written before sealing is
// still read, and sealed at its next write.
//
// Only this class knows where and how the secrets are kept, so a protected store of the platform can
// take the file's place behind the same operations.
#include <string>
#include <string_view>

namespace settings {

inline constexpr std::string_view kPinSecret = "IcCodePwd";
inline constexpr std::string_view kSecurePasswordSecret = "SecurePassword";

// Results of Get and Put.
inline constexpr int kSecretMissing = 1;           // Get: no such secret (the value is empty)
inline constexpr int kSecretStoreExposed = -1;     // its group or others may access the store file
inline constexpr int kSecretStoreUnreadable = -2;  // the store file exists but cannot be read
inline constexpr int kSecretStoreUnwritable = -3;  // the store file cannot be written
inline constexpr int kSecretInvalid = -4;          // a name or value holding a line end, '=' in a name

class SecretStore {
  public:
    // A store in `path`; its complaints go to the HVLog module `logModule`.
    SecretStore(std::string path, std::string logModule);
    // The store of the station whose home is `homeDir` (HomeDir of the settings).
    static SecretStore ForHome(std::string_view homeDir, std::string logModule);
    static std::string PathForHome(std::string_view homeDir);

    // Reads one secret into `value`: a service's systemd credential of the secret's name
    // (LoadCredential=IcCodePwd:FILE, read from $CREDENTIALS_DIRECTORY) comes first, then the file.
    // Returns 0, kSecretMissing (also when there is no store file yet),
    // kSecretStoreExposed or kSecretStoreUnreadable (both logged; `value` empty).
    int Get(std::string_view name, std::string& value) const;
    // Sets one secret, keeping the others; an empty value removes it. The file is replaced atomically
    // and is 0600 afterwards. Returns 0, kSecretInvalid, kSecretStoreExposed (an exposed store is not
    // overwritten: its secrets may already be known), kSecretStoreUnreadable or kSecretStoreUnwritable.
    int Put(std::string_view name, std::string_view value);

    const std::string& Path() const { return path_; }

  private:
    // True with the secret from the systemd credential of that name ($CREDENTIALS_DIRECTORY/NAME).
    bool FromCredential(std::string_view name, std::string& value) const;
    // 0 with the file's text (empty when there is no file), or a negative result, logged.
    int Load(std::string& text) const;

    std::string path_;
    std::string logModule_;
};

}  // namespace settings
