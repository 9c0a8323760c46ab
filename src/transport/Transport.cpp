/*
 * Wraps the library's calls for the passes: each operation first opens the handles still missing,
 * sends and receives then choose their profile, and the library's code is turned into the
 * wrapper's result, with failures logged through Tell. The three handles are shared by all
 * operations until ExpFreeTransport, which also drops the certificate kept with them.
 * holdsReceived_ tracks whether the unit of work holds something to commit or back out, and
 * mqReason_ keeps MQ's reason for a failure.
 */
#include "transport/Transport.h"

#include <openssl/crypto.h>

#include <cstdarg>
#include <ctime>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/StationEnvironment.h"
#include "platform/StringFormat.h"
#include "transport/TrustAnchor.h"

namespace transport {
namespace {

// Without a NUL, find gives npos and substr keeps the whole text; "abc\0def" gives "abc".
std::string_view UpToNul(std::string_view s) {
    return s.substr(0, s.find('\0'));
}

}  // namespace

Transport::Transport(HvLibrary& library, TransportOptions options)
    : lib_(library), options_(std::move(options)) {
    // The default is a function, not a value read here, so the home is looked up each time the
    // configuration path is built.
    if (!options_.transportHome) options_.transportHome = [] { return platform::StationEnv().transportHome; };
}

void Transport::Tell(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Formatted at once rather than stored with its arguments, which do not outlive this call.
    if (toldLater_)
        toldLater_->push_back(FormatV(format, args));
    else
        logs::VHVLog(kExpLogModule, format, args);
    va_end(args);
}

// Freeing may still log through Tell, so a vector given to TellLater must outlive this object or
// be taken back first.
Transport::~Transport() {
    if (HoldsHandles()) ExpFreeTransport();
    OPENSSL_cleanse(options_.securePassword.data(), options_.securePassword.size());
}

void Transport::SetSecurePassword(std::string_view password) {
    // Overwrites the old secret before its memory is given up. ExpVerifySign sets the password on
    // each call, so the new one counts from the next check on.
    OPENSSL_cleanse(options_.securePassword.data(), options_.securePassword.size());
    options_.securePassword = std::string(password);
}

// An unset and an empty home both give an empty path; callers pass it on, and the library's own
// error is what gets logged.
std::string Transport::ConfigFilePath() const {
    std::optional<std::string> home = options_.transportHome();
    if (!home || home->empty()) return {};
    return *home + "/config/zez2a.ini";
}

// The factory comes first because the other two handles are obtained from it. Steps already done
// are skipped, so a call after a failure resumes where that one stopped: if the configuration file
// was refused, the factory and transport-data handles are kept and the next call starts with the
// file.
int Transport::ExpOpenTransport() {
    if (factory_ == kNoHandle) {
        factory_ = lib_.HVGetDynamicLoadHVFactory(kFactoryName, "");
        if (factory_ == kNoHandle) {
            // Goes through "%s" so that a percent sign in the library's text is not read as a
            // format.
            Tell("%s", lib_.HVGetLastErrorMessage().c_str());
            return -1;
        }
    }
    if (transData_ == kNoHandle) {
        transData_ = lib_.HVGetTransData(factory_);
        // A new handle knows no configuration file yet, whatever was set on one before it.
        configured_ = false;
        if (transData_ == kNoHandle) {
            Tell("%s", lib_.HVGetLastErrorMessage().c_str());
            return -1;
        }
    }
    // Set once per handle; a handle whose setting failed tries again, so each call reports the real
    // cause (HVT_HOME, a missing zez2a.ini) rather than a later "no configuration" of the profile.
    if (!configured_) {
        int r = lib_.HVSetTransConfigFile(transData_, ConfigFilePath());
        if (r < 0) {
            Tell("call HVSetTransConfigFile error! code[%d], errmsg[%s]\n", r,
                 lib_.HVGetLastErrorMessage().c_str());
            return -1;
        }
        configured_ = true;
    }
    if (secure_ == kNoHandle) {
        secure_ = lib_.HVGetSecure(factory_);
        if (secure_ == kNoHandle) {
            Tell("call HVGetSecure error!errmsg[%s]\n", lib_.HVGetLastErrorMessage().c_str());
            return -1;
        }
    }
    return 0;
}

// Writes its line to the log on each call, also when the handles were open already. A failure
// leaves two entries, the failing step's and this one.
int Transport::OpenForCall() {
    if (ExpOpenTransport() != 0) {
        Tell("打开工厂句柄失败! 原因: %s!", lib_.HVGetLastErrorMessage().c_str());
        return -1;
    }
    Tell("成功打开工厂句柄! ");
    return 0;
}

// The profile is set again for each call because one transport-data handle serves them all, and
// the call before may have chosen another queue.
int Transport::ChooseSendProfile(std::string_view profile) {
    if (OpenForCall() != 0) return -1;
    int r = lib_.HVSetSendTransInfoByFile(transData_, profile);
    if (r < 0) {
        Tell("call HVSetSendTransInfoByFile error! code[%d], errmsg[%s]", r,
             lib_.HVGetLastErrorMessage().c_str());
        return -1;
    }
    return 0;
}

// For calls that went over MQ. Failures before that, in opening or in the profile, do not come
// here, so mqReason_ keeps the 0 its callers set at their start.
int Transport::Failed(const char* call, int code) {
    Tell("call %s error! code[%d], errmsg[%s]", call, code, lib_.HVGetLastErrorMessage().c_str());
    lib_.HVGetLastMqReason(transData_, mqReason_);
    return -1;
}

int Transport::ProgressResult(const char* call, int r) {
    // Tested first, so a profile without a progress queue is neither logged nor taken for a
    // failure, and what the unit holds stays held.
    if (r == kHvNoProgressQueue) return kNoProgressQueue;
    if (r < 0) {
        holdsReceived_ = false;  // the unit, if any, was backed out
        return Failed(call, r);
    }
    return 0;
}

int Transport::ExpNoteProgressInUnit(std::string_view profile, std::string_view key, std::string_view note) {
    mqReason_ = 0;
    if (ChooseSendProfile(profile) != 0) return -1;
    int r = ProgressResult("HVPutProgressUnderSyncpoint",
                           lib_.HVPutProgressUnderSyncpoint(transData_, key, note));
    // Marks the unit only when the note was really put; kNoProgressQueue added nothing to it.
    if (r == 0) holdsReceived_ = true;
    return r;
}

int Transport::ExpForgetProgressInUnit(std::string_view profile, std::string_view key) {
    mqReason_ = 0;
    if (ChooseSendProfile(profile) != 0) return -1;
    int r = ProgressResult("HVRemoveProgressUnderSyncpoint",
                           lib_.HVRemoveProgressUnderSyncpoint(transData_, key));
    // A removal is work in the unit as much as a put, and has to be committed or backed out like
    // one.
    if (r == 0) holdsReceived_ = true;
    return r;
}

int Transport::ExpReadProgress(std::string_view profile, std::vector<std::string>& notes) {
    // Emptied before anything can fail, so a caller never finds the notes of an earlier read.
    notes.clear();
    mqReason_ = 0;
    if (ChooseSendProfile(profile) != 0) return -1;
    return ProgressResult("HVReadProgress", lib_.HVReadProgress(transData_, notes));
}

// Works outside the unit of work, so holdsReceived_ is left alone and no commit is needed.
int Transport::ExpSendData(std::string_view message, std::string_view profile) {
    if (ChooseSendProfile(profile) != 0) return -1;
    int r = lib_.HVSendData(transData_, message);
    if (r < 0) {
        Tell("call HVSendData error! code[%d], errmsg[%s]", r, lib_.HVGetLastErrorMessage().c_str());
        return -1;
    }
    return 0;
}

int Transport::ExpSendDataInUnit(std::string_view message, std::string_view profile, std::string* messageId) {
    if (messageId) messageId->clear();
    mqReason_ = 0;
    if (ChooseSendProfile(profile) != 0) return -1;
    int r = lib_.HVSendDataUnderSyncpoint(transData_, message);
    if (r < 0) {
        // The library has backed out the whole unit, not just this message: if the third put
        // fails, the first two are gone as well and the caller must send all three again.
        holdsReceived_ = false;
        return Failed("HVSendDataUnderSyncpoint", r);
    }
    holdsReceived_ = true;
    // Asked for right after the put, while the handle still refers to this message. The result is
    // ignored, since a message without a known id was sent all the same.
    if (messageId) lib_.HVGetMessageId(transData_, *messageId);
    return 0;
}

int Transport::ExpReceiveData(std::string& message, std::size_t capacity, std::string_view profile, int flag,
                              std::string* messageId) {
    message.clear();
    backoutCount_ = 0;
    if (messageId) messageId->clear();
    if (OpenForCall() != 0) return -1;
    int r = lib_.HVSetReceiveTransInfoByFile(transData_, profile);
    if (r < 0) {
        Tell("call HVSetReceiveTransInfoByFile error! code[%d], errmsg[%s]", r,
             lib_.HVGetLastErrorMessage().c_str());
        return -1;
    }
    std::size_t length = capacity;
    r = lib_.HVReceiveData(transData_, message, length, flag);
    // With a capacity of 100 and a message of 150 bytes, `message` holds all 150 and the result is
    // 2. It is held in the unit like one that fits, so it too must be committed or backed out. If
    // no bytes came, the checks below decide.
    if (r == kHvMessageTooLarge && !message.empty()) {
        Tell("call HVReceiveData: code[%d], errmsg[%s]", r, lib_.HVGetLastErrorMessage().c_str());
        holdsReceived_ = true;
        lib_.HVGetBackoutCount(transData_, backoutCount_);
        if (messageId) lib_.HVGetMessageId(transData_, *messageId);
        return kReceivedTooLarge;
    }
    if (r < 0) {
        Tell("call HVReceiveData error! code[%d], errmsg[%s]", r, lib_.HVGetLastErrorMessage().c_str());
        return -1;
    }
    // holdsReceived_ is not cleared here: messages taken earlier in the unit may still await their
    // commit.
    if (r == kHvNoMessage) return 1;
    holdsReceived_ = true;
    lib_.HVGetBackoutCount(transData_, backoutCount_);
    if (messageId) lib_.HVGetMessageId(transData_, *messageId);
    return 0;
}

int Transport::ExpCommitReceive() {
    if (transData_ == kNoHandle) {
        // With no handles and nothing held there is nothing to confirm, which counts as success.
        if (!holdsReceived_) return 0;
        Tell("call HVCommitReceive error! the transport handles are not open");
        holdsReceived_ = false;
        return -1;
    }
    // Cleared before the result is known, because a failed commit puts the messages back and so
    // leaves nothing held either.
    holdsReceived_ = false;
    mqReason_ = 0;
    int r = lib_.HVCommitReceive(transData_);
    if (r < 0) return Failed("HVCommitReceive", r);
    return 0;
}

int Transport::ExpBackoutReceive() {
    // Remembered because the flag is cleared next, while the log line at the end is meant for a
    // unit that held something.
    bool held = holdsReceived_;
    holdsReceived_ = false;
    if (transData_ == kNoHandle) return 0;
    int r = lib_.HVBackoutReceive(transData_);
    if (r < 0) {
        Tell("call HVBackoutReceive error! code[%d], errmsg[%s]", r, lib_.HVGetLastErrorMessage().c_str());
        return -1;
    }
    if (held) Tell("HVBackoutReceive: 接收的消息已放回队列");
    return 0;
}

// Needs no open handles, as it reads the file by its path. The library's code is returned
// unchanged instead of -1, so the caller can tell one cause from another.
int Transport::ExpGetConfigValue(std::string_view section, std::string_view key, std::string& value,
                                 std::size_t size) {
    std::string path = ConfigFilePath();
    int r = lib_.GetKeyValueEx(path, section, key, value, size);
    if (r < 0) {
        Tell("error:取配置出错，configFilePath = [%s],[%s]", path.c_str(),
             lib_.HVGetLastErrorMessage().c_str());
        return r;
    }
    return 0;
}

int Transport::ExpFreeTransport() {
    int result = 0;
    // Logged before the handle is freed, as freeing it is what returns the messages to their
    // queue.
    if (holdsReceived_ && transData_ != kNoHandle) Tell("HVFreeTransData: 接收后未确认的消息已放回队列");
    if (transData_ != kNoHandle) {
        int r = lib_.HVFreeTransData(&transData_);
        if (r < 0) {
            Tell("call HVFreeTransData error! code[%d], errmsg[%s]", r, lib_.HVGetLastErrorMessage().c_str());
            result = kFreeTransDataFailed;
        }
    }
    if (factory_ != kNoHandle) {
        int r = lib_.HVFreeDynamicLoadHVFactory(&factory_);
        if (r < 0) {
            Tell("call HVFreeDynamicLoadHVFactory error! code[%d], errmsg[%s]", r,
                 lib_.HVGetLastErrorMessage().c_str());
            // Overwrites an earlier -10, so when both fail the result is -11. A failure of the
            // first does not stop the second from being freed.
            result = kFreeFactoryFailed;
        }
    }
    if (secure_ != kNoHandle) lib_.HVFreeSecure(&secure_);
    // Emptied even when a free failed, so the next call makes new handles rather than using one in
    // an unknown state.
    transData_ = factory_ = secure_ = kNoHandle;
    // Makes the next check read and judge the file anew. A caller still holding the pointer from
    // TrustedCertificate keeps its copy.
    certificate_.reset();
    configured_ = false;
    holdsReceived_ = false;
    return result;
}

int Transport::ExpVerifySign(std::string_view signature, std::string_view data, const VerifiedAhead* ahead) {
    if (OpenForCall() != 0) return kVerifyNoTransport;
    if (lib_.HVSetOptionValue(secure_, "password", options_.securePassword) < 0) {
        Tell("call HVSetOptionValue error!errmsg[%s]\n", lib_.HVGetLastErrorMessage().c_str());
        return kVerifyPasswordRefused;
    }
    // Read once while the handles are held (one pass): a port.cer replaced meanwhile counts from the
    // next pass on.
    if (!certificate_) {
        // Kept in certificate_ only at the end of this block, so a file that was unreadable or
        // refused is read and judged again at the next check.
        std::string cert, why;
        int read = ReadTrustAnchor(options_.certificateFile, cert, why);
        if (read == kAnchorUnreadable) {
            Tell("读取证书文件失败! 文件: [%s], 原因: [%s]", options_.certificateFile.c_str(), why.c_str());
            return kVerifyNoCertificate;
        }
        if (read != kAnchorOk) {
            Tell("ERR: %s", why.c_str());
            return kVerifyAnchorRefused;
        }
        // Cut before it is judged, so the bytes judged are the same ones handed to the library: of
        // a 5000-byte file, the first 4096.
        if (cert.size() > kCertificateCapacity) cert.resize(kCertificateCapacity);
        std::string allow;
        // read quietly: the key is missing from most homes, which is no fault
        bool allowExpired =
            lib_.GetKeyValueEx(ConfigFilePath(), kReceiveProfile, kAllowExpiredKey, allow, 2) >= 0 &&
            allow == "1";
        AnchorVerdict verdict = JudgeTrustAnchor(cert, std::time(nullptr), allowExpired);
        if (verdict.result != kAnchorOk) {
            Tell("ERR: 证书文件[%s]不予信任：%s", options_.certificateFile.c_str(), verdict.why.c_str());
            return kVerifyAnchorRefused;
        }
        // once a pass: the handles, and with them the certificate read, last one pass
        if (!verdict.why.empty())
            Tell("警告: 证书文件[%s]: %s", options_.certificateFile.c_str(), verdict.why.c_str());
        certificate_ = std::make_shared<const std::string>(std::move(cert));
    }
    const std::string& cert = *certificate_;
    // The same pointer settles it without comparing bytes; otherwise equal contents do, so an
    // answer obtained with another copy of the same certificate still counts. One made with a
    // different certificate falls through to the library.
    if (ahead && ahead->verified && ahead->certificate &&
        (ahead->certificate == certificate_ || *ahead->certificate == cert))
        return 0;
    // Points into certificate_'s bytes without copying them, so that string must stay in place
    // until the check returns.
    HvCertificate record{reinterpret_cast<const unsigned char*>(cert.data()),
                         static_cast<std::int32_t>(cert.size()), 0};
    if (lib_.HVVerifySign(secure_, UpToNul(data), UpToNul(signature), record) < 0) {
        Tell("call HVVerifySign error!errmsg[%s]", lib_.HVGetLastErrorMessage().c_str());
        return kVerifyFailed;
    }
    return 0;
}

}  // namespace transport
