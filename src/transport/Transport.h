#pragma once
// The station's road to the transport library: the wrappers the send and receive passes call. They
// keep the library's three handles between calls of a pass (opened lazily, released by
// ExpFreeTransport), log every failure to the "exp" day log with the library's code and last-error
// text, and return the wrapper's own result; nothing is retried.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transport/HvLibrary.h"
#include "transport/VerifyingAhead.h"

namespace transport {

// Log module of the transport, signing and verification wrappers.
inline constexpr const char* kExpLogModule = "exp";

// Results of ExpVerifySign.
inline constexpr int kVerifyNoTransport = -1;  // the transport handles cannot be opened
inline constexpr int kVerifyPasswordRefused = -20;
inline constexpr int kVerifyFailed = -21;         // the signature does not verify or the check failed
inline constexpr int kVerifyNoCertificate = -22;  // port.cer cannot be read; HVVerifySign is not called
// port.cer is not trusted (others may write it, expired, not for signatures; TrustAnchor.h), logged
inline constexpr int kVerifyAnchorRefused = -23;

// The receive profile, and its key that lets an expired port.cer still be used ("1"; each pass logs it).
inline constexpr const char* kReceiveProfile = "ENT201";
inline constexpr const char* kAllowExpiredKey = "AllowExpiredCertificate";

// Results of ExpFreeTransport.
inline constexpr int kFreeTransDataFailed = -10;
inline constexpr int kFreeFactoryFailed = -11;

// At most this many bytes of the certificate file are handed to the check.
inline constexpr std::size_t kCertificateCapacity = 4096;

struct TransportOptions {
    // The transport's home (HVT_HOME); the environment variable by default. Nothing: not set.
    std::function<std::optional<std::string>()> transportHome;
    // The certificate that received signatures are checked against: the station's passes give the
    // port.cer of their home (platform::HomeLayout::PortCertificate).
    std::string certificateFile = "port.cer";
    // The secure object's 4-character password, from the station's secret store. Never logged.
    std::string securePassword;
};

// ExpReceiveData: a message longer than the caller's capacity, taken whole.
inline constexpr int kReceivedTooLarge = 2;

// The progress operations: the send profile names no progress queue (zez2a.ini's progressQName).
inline constexpr int kNoProgressQueue = 1;

class Transport {
  public:
    // `library` must outlive the transport.
    explicit Transport(HvLibrary& library, TransportOptions options = {});
    // Releases what is still held, as ExpFreeTransport does.
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    // Creates the factory, transport-data and secure handles that are still empty, setting the
    // configuration file on a new transport-data handle. Returns 0, or -1 at the first failure (handles
    // already made stay for the next call).
    int ExpOpenTransport();
    // Sends one message with a profile ("MFT101", "ENT101", "TRN101"). Returns 0 once the message is on
    // the profile's queue, -1 when the open, the profile or the put fails.
    int ExpSendData(std::string_view message, std::string_view profile);
    // The same within the handles' unit of work (under syncpoint): the message reaches its queue only
    // with ExpCommit; ExpBackout, ExpFreeTransport, a failing put or a crash take back every message
    // put since the last commit. Returns 0 or -1 (the unit is then backed out). `messageId`, when
    // given, is set to the MsgId MQ gave the message (empty when the library tells none).
    int ExpSendDataInUnit(std::string_view message, std::string_view profile,
                          std::string* messageId = nullptr);
    // Takes one message for a profile ("ENT201") into `message`, at most `capacity` bytes; `flag` 1
    // takes it without waiting. Returns 0 (a message), 1 (none waiting), kReceivedTooLarge (2: a
    // message longer than `capacity`, taken whole into `message` all the same, for the caller to keep
    // aside, e.g. in a quarantine, and commit; logged) or -1 (open, profile or get failed). The message
    // leaves its queue only with ExpCommitReceive, once the caller has stored it; ExpBackoutReceive or
    // ExpFreeTransport put it back, and so does a crash of the process before the commit.
    // `messageId`, when given, is set to the message's MsgId (MQ's 24 bytes; empty when the library
    // tells none), which tells a message taken again after a crash.
    int ExpReceiveData(std::string& message, std::size_t capacity, std::string_view profile, int flag,
                       std::string* messageId = nullptr);
    // How often the message the last ExpReceiveData took had been backed out before (0 when unknown).
    int ReceivedBackoutCount() const { return backoutCount_; }
    // Takes what was received since the last commit or backout off the queue for good. Returns 0 (also
    // when nothing is held), or -1 (logged; the messages are back on the queue, or the handles are
    // not open).
    int ExpCommitReceive();
    // Puts what was received since the last commit or backout back on the queue. Returns 0 (logged
    // when a message was held), or -1 (logged).
    int ExpBackoutReceive();
    // The unit of work whatever it holds, received or put: ExpCommit takes the messages received off
    // their queues and puts those sent in the unit on theirs; ExpBackout undoes both. Results as above.
    int ExpCommit() { return ExpCommitReceive(); }
    int ExpBackout() { return ExpBackoutReceive(); }
    // How far each flat file went, kept on the profile's progress queue (see HvLibrary): a note
    // replaced or removed within the unit of work counts only with the ExpCommit that puts the file's
    // messages, and goes with their backout. Return 0, kNoProgressQueue, or -1 (logged; the unit is
    // then backed out). ExpReadProgress reads every note (browsed), leaving them.
    int ExpNoteProgressInUnit(std::string_view profile, std::string_view key, std::string_view note);
    int ExpForgetProgressInUnit(std::string_view profile, std::string_view key);
    int ExpReadProgress(std::string_view profile, std::vector<std::string>& notes);
    // MQ's reason code of the last call here that failed over MQ, 0 when the last failure was not
    // MQ's (a configuration, the library) or none failed: it tells a full queue or a stopping queue
    // manager from a message MQ can never take.
    int LastMqReason() const { return mqReason_; }
    // Reads a key of a section of zez2a.ini into `value` (cut to `size` - 1 bytes). Returns 0 or the
    // library's negative code (file unreadable, key missing, HVT_HOME not set).
    int ExpGetConfigValue(std::string_view section, std::string_view key, std::string& value,
                          std::size_t size);
    // Frees the handles that are held; afterwards all are empty. A message received and not committed
    // goes back to its queue. Returns 0, -10 (freeing transport data failed) or -11 (freeing the
    // factory failed; the later failure wins).
    int ExpFreeTransport();
    // Checks a signature text against `data` (each taken up to its first NUL) and the certificate
    // file, which is read once while the handles are held (until ExpFreeTransport) and judged as a trust
    // anchor (TrustAnchor.h). Returns 0 (verified), -1, -20, -21, -22 or -23 (see above).
    // `ahead`, when given, is what VerifyingAhead answered for these same bytes: verified against the
    // certificate trusted now, it stands for the library's own check, which is not asked then; every
    // step before that check is taken and logged as without it, and any other answer asks the library.
    int ExpVerifySign(std::string_view signature, std::string_view data,
                      const VerifiedAhead* ahead = nullptr);
    // The certificate ExpVerifySign has read and trusted for the handles held, for checks made ahead
    // of their turn; nothing before the first check of the handles or after ExpFreeTransport.
    std::shared_ptr<const std::string> TrustedCertificate() const { return certificate_; }
    // While `lines` is given, the entries the transport would write to the "exp" day log are put
    // there instead, for a caller that works ahead of a message's turn to write them at its turn
    // (HVLog(kExpLogModule, "%s", line)), so the log reads as if nothing had been done ahead.
    void TellLater(std::vector<std::string>* lines) { toldLater_ = lines; }

    // The secret changes when the operator saves new settings.
    void SetSecurePassword(std::string_view password);
    // $HVT_HOME + "/config/zez2a.ini"; empty when HVT_HOME is not set.
    std::string ConfigFilePath() const;
    bool HoldsHandles() const {
        return factory_ != kNoHandle || transData_ != kNoHandle || secure_ != kNoHandle;
    }

  private:
    int OpenForCall();
    // Opens the handles and chooses the send profile's queue; 0 or -1 (logged).
    int ChooseSendProfile(std::string_view profile);
    // Logs the failure of `call` and keeps MQ's reason code; returns -1.
    int Failed(const char* call, int code);
    // Result of a progress operation's library code `r` (logged when it failed).
    int ProgressResult(const char* call, int r);

    HvLibrary& lib_;
    TransportOptions options_;
    HvHandle factory_ = kNoHandle;
    HvHandle transData_ = kNoHandle;
    HvHandle secure_ = kNoHandle;
    // An entry of the "exp" day log, or of toldLater_ while that is given.
    void Tell(const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));

    std::shared_ptr<const std::string> certificate_;  // port.cer as read for the handles held
    std::vector<std::string>* toldLater_ = nullptr;
    bool configured_ = false;  // the configuration file was set on the current transport-data handle
    // a message was received or put in the unit, not yet committed or backed out
    bool holdsReceived_ = false;
    int backoutCount_ = 0;
    int mqReason_ = 0;
};

}  // namespace transport
