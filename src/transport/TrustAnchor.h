#pragma once
// The certificate received signatures are checked against (port.cer): it decides which receipts the
// station believes, so it is taken only when nobody but its owner could have put it there, when it is
// a certificate meant for signatures, and while it is valid. An expired one is taken only where the
// station's setting allows it, and each pass says so.
#include <ctime>
#include <string>
#include <string_view>

namespace transport {

// Results of ReadTrustAnchor and JudgeTrustAnchor.
inline constexpr int kAnchorOk = 0;
inline constexpr int kAnchorUnreadable = -1;        // the file cannot be read
inline constexpr int kAnchorWritableByOthers = -2;  // its group or others may write the file
inline constexpr int kAnchorNotCertificate = -3;    // the bytes hold no X.509 certificate
inline constexpr int kAnchorNotForSignatures = -4;  // its keyUsage lacks digitalSignature
inline constexpr int kAnchorExpired = -5;           // past its notAfter (refused unless allowed)
inline constexpr int kAnchorNotYetValid = -6;       // before its notBefore

// How long ahead of its end a certificate is warned about.
inline constexpr int kAnchorWarnDays = 30;

struct AnchorVerdict {
    int result = kAnchorOk;
    std::time_t notAfter = 0;        // when the certificate ends (0: not known)
    bool expiresSoon = false;        // within kAnchorWarnDays of `now`
    bool expiredButAllowed = false;  // expired, taken because the setting allows it
    std::string why;                 // GBK text for the log, the operator and status
};

// Reads the anchor file into `bytes`, refusing one that its group or others may write (the check
// and the read on the same open file). Returns kAnchorOk, kAnchorUnreadable or
// kAnchorWritableByOthers, with `why` telling (for an unreadable file: the system's error text).
int ReadTrustAnchor(std::string_view path, std::string& bytes, std::string& why);

// Judges the certificate `bytes` at `now`. `allowExpired` lets an expired one pass (with
// expiredButAllowed and a `why` to log). The verdict's result is kAnchorOk or the cause of refusal.
AnchorVerdict JudgeTrustAnchor(std::string_view bytes, std::time_t now, bool allowExpired);

// Both, on the file at `path`: what status and the transport use.
AnchorVerdict CheckTrustAnchor(std::string_view path, std::time_t now, bool allowExpired);

}  // namespace transport
