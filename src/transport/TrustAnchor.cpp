/*
 * Decides whether a certificate file may be used to check signatures, and words the refusal or
 * warning. The path-based check reads the bytes first and judges them only if the read was
 * accepted, so ownership is settled before any parsing. Judging stops at the first failing test:
 * parse, key usage, start, end. An accepted verdict can still carry a text, so callers must go by
 * `result`, not by an empty `why`.
 */
#include "transport/TrustAnchor.h"

#include <openssl/x509v3.h>

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/PrivateFile.h"
#include "platform/StringFormat.h"
#include "transport/OpenSsl.h"

namespace transport {
namespace {

// "YYYY-MM-DD" of a UTC time.
std::string DateText(std::time_t t) {
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &t);
#else
    gmtime_r(&t, &tm);
#endif
    return Format("%04d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
}

// Reads the fields as UTC, since mktime would shift them by the local zone. A missing or
// unparsable time gives 0, which JudgeTrustAnchor takes as not known and does not compare.
std::time_t TimeOf(const ASN1_TIME* t) {
    std::tm tm{};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return 0;
#ifdef _WIN32
    return _mkgmtime(&tm);
#else
    return timegm(&tm);
#endif
}

}  // namespace

int ReadTrustAnchor(std::string_view path, std::string& bytes, std::string& why) {
    int e = platform::ReadOwnerWrittenFile(path, bytes);
    if (e == EPERM) {
        // The path is a view that need not end in NUL, hence the explicit lengths.
        why = Format("证书文件%.*s可被其所有者以外的用户改写，不予信任；请执行 chmod go-w %.*s",
                     static_cast<int>(path.size()), path.data(), static_cast<int>(path.size()), path.data());
        return kAnchorWritableByOthers;
    }
    if (e != 0) {
        why = platform::ErrorText(e);
        return kAnchorUnreadable;
    }
    return kAnchorOk;
}

AnchorVerdict JudgeTrustAnchor(std::string_view bytes, std::time_t now, bool allowExpired) {
    AnchorVerdict v;
    ossl::Cert cert = ossl::ParseCertificate(bytes);
    if (!cert) {
        v.result = kAnchorNotCertificate;
        v.why = "证书文件中没有X.509证书";
        return v;
    }
    // a certificate without keyUsage is not restricted; one with it must allow signatures
    if ((X509_get_extension_flags(cert.get()) & EXFLAG_KUSAGE) != 0 &&
        (X509_get_key_usage(cert.get()) & KU_DIGITAL_SIGNATURE) == 0) {
        v.result = kAnchorNotForSignatures;
        v.why = "证书的密钥用途(keyUsage)不含数字签名(digitalSignature)，不能用于验签";
        return v;
    }
    // Set before the date tests, so refusals over dates carry the end too; earlier refusals leave
    // it 0.
    v.notAfter = TimeOf(X509_get0_notAfter(cert.get()));
    std::time_t notBefore = TimeOf(X509_get0_notBefore(cert.get()));
    if (notBefore != 0 && now < notBefore) {
        v.result = kAnchorNotYetValid;
        v.why = "证书自" + DateText(notBefore) + "起才有效";
        return v;
    }
    // Both bounds are inclusive: a certificate is still valid in the very second of its notAfter.
    if (v.notAfter != 0 && now > v.notAfter) {
        if (!allowExpired) {
            v.result = kAnchorExpired;
            v.why = "证书已于" + DateText(v.notAfter) +
                    "过期，不予信任（zez2a.ini [ENT201] AllowExpiredCertificate=1 可放行）";
            return v;
        }
        v.expiredButAllowed = true;
        v.why = "证书已于" + DateText(v.notAfter) + "过期，因设置AllowExpiredCertificate=1仍用于验签";
        return v;
    }
    // 30 days are 2592000 seconds; with exactly that much left there is no warning, with 2591999
    // there is.
    if (v.notAfter != 0 && v.notAfter - now < static_cast<std::time_t>(kAnchorWarnDays) * 86400) {
        v.expiresSoon = true;
        v.why = "证书将于" + DateText(v.notAfter) + "过期，请及时更换";
    }
    return v;
}

AnchorVerdict CheckTrustAnchor(std::string_view path, std::time_t now, bool allowExpired) {
    std::string bytes, why;
    if (int r = ReadTrustAnchor(path, bytes, why)) {
        AnchorVerdict v;
        v.result = r;
        // The unreadable case brings only the system's error text, so the path is added here; the
        // other text already names it.
        v.why = r == kAnchorUnreadable ? "读取证书文件" + std::string(path) + "失败：" + why : why;
        return v;
    }
    return JudgeTrustAnchor(bytes, now, allowExpired);
}

}  // namespace transport
