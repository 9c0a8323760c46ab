#pragma once
// The transport library the station calls to send and receive messages and to check signatures: our
// own implementation of the factory, transport-data and secure objects and of the configuration
// helpers, with the maker's operation names, arguments and results.
//
// Sending and receiving go through the MQ interface to the queue that the chosen profile (a section of
// zez2a.ini: qmgrName, qName) names, on one MQ connection per transport-data handle, kept until the
// handle is freed. A received message stays in a unit of work until HVCommitReceive takes it off its
// queue for good or HVBackoutReceive (or freeing the handle) puts it back. The secure object checks a
// signature against an X.509 certificate. Every failing operation leaves a text for HVGetLastErrorMessage.
// Operations are virtual so that a test can make one of them fail.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "mqcontrol/MqLibrary.h"
#include "transport/HvCodes.h"
#include "transport/MqMessaging.h"
#include "transport/Signature.h"

namespace transport {

// An object of the library; kNoHandle is the empty handle.
using HvHandle = std::uint32_t;
inline constexpr HvHandle kNoHandle = 0;

// The one factory the library makes.
inline constexpr std::string_view kFactoryName = "Exp_Ent";

// The certificate handed to HVVerifySign: its bytes, their count, and a reserved 0.
struct HvCertificate {
    const unsigned char* data = nullptr;
    std::int32_t length = 0;
    std::int32_t reserved = 0;
};

class HvLibrary {
  public:
    // Over an MQ library that is loaded on first use when the caller has not loaded it (its default
    // path); `mq` must outlive the library object.
    explicit HvLibrary(mqcontrol::MqLibrary& mq);
    // Over entry points the caller provides (a fake in tests, or a library kept loaded elsewhere); they
    // are read at each call, so an unloaded library is seen as such.
    explicit HvLibrary(const mqcontrol::MqEntryPoints& mq);
    virtual ~HvLibrary();
    HvLibrary(const HvLibrary&) = delete;
    HvLibrary& operator=(const HvLibrary&) = delete;

    // A factory handle, or kNoHandle when `name` is not "Exp_Ent".
    virtual HvHandle HVGetDynamicLoadHVFactory(std::string_view name, std::string_view parameter);
    // A transport-data handle made by the factory, or kNoHandle for an unknown factory.
    virtual HvHandle HVGetTransData(HvHandle factory);
    // Sets the transport configuration file; kHvNoConfigPath when `path` is empty, kHvConfigUnreadable
    // when the file cannot be read, kHvBadHandle.
    virtual int HVSetTransConfigFile(HvHandle transData, std::string_view path);
    // A secure handle made by the factory, or kNoHandle for an unknown factory.
    virtual HvHandle HVGetSecure(HvHandle factory);
    // Chooses the queue messages are sent to from the profile's section, read once per profile and
    // configuration file set on the handle; kHvNoConfigSet,
    // kHvConfigUnreadable, kHvNoProfile, kHvProfileIncomplete, kHvBadHandle.
    virtual int HVSetSendTransInfoByFile(HvHandle transData, std::string_view profile);
    // Puts the message on the send profile's queue. 0 once it is on the queue; kHvNoProfileSet,
    // kHvMqUnavailable, kHvMqConnectFailed, kHvMqOpenFailed, kHvMqPutFailed, kHvBadHandle.
    virtual int HVSendData(HvHandle transData, std::string_view message);
    // The same within the handle's unit of work (under syncpoint): the message reaches the queue only
    // with HVCommitReceive, which ends the unit whatever it holds; HVBackoutReceive, freeing the handle
    // or a failing put take back every message put in the unit. kHvMqUnavailable also when the MQ
    // library has no MQCMIT/MQBACK.
    virtual int HVSendDataUnderSyncpoint(HvHandle transData, std::string_view message);
    // Chooses the queue messages are taken from; the same results as the send side.
    virtual int HVSetReceiveTransInfoByFile(HvHandle transData, std::string_view profile);
    // Takes one message (`flag` 1: without waiting) into `buffer` within the handle's unit of work;
    // `length` in: the most the caller takes, out: the message's length. 0 with a message, kHvNoMessage
    // (1) when none waits; kHvMessageTooLarge for a message longer than `length`, taken whole all the
    // same within the unit of work into `buffer` (`length` out: its length; the last error tells it;
    // it stays queued, `buffer` empty, only beyond MQ's longest message); kHvBadArgument for another
    // flag, kHvMqUnavailable also when the MQ library has no MQCMIT/MQBACK, and the send side's
    // failures.
    virtual int HVReceiveData(HvHandle transData, std::string& buffer, std::size_t& length, int flag);
    // The MsgId of the message HVReceiveData last took on the handle, MQ's 24 bytes (empty before
    // the first). 0 or kHvBadHandle.
    virtual int HVGetMessageId(HvHandle transData, std::string& id);
    // Ends the handle's unit of work: the messages received since the last commit or backout leave
    // their queue for good and those put under syncpoint reach theirs. 0 (also with nothing in the
    // unit), kHvMqCommitFailed (MQ backed the unit out), kHvBadHandle.
    virtual int HVCommitReceive(HvHandle transData);
    // Puts the messages received since the last commit or backout back on their queue. 0,
    // kHvMqBackoutFailed, kHvBadHandle.
    virtual int HVBackoutReceive(HvHandle transData);
    // How often the message last taken by HVReceiveData had been backed out before (MQ's backout
    // count), into `count` (0 when nothing was taken). The maker's library has no such call; the
    // station's receive pass needs it to stop retrying a message it can never get past. kHvOk or
    // kHvBadHandle.
    virtual int HVGetBackoutCount(HvHandle transData, int& count);
    // The send profile's progress queue (its key progressQName: a local queue of the same queue
    // manager as its qName) keeps, for the station, how far each flat file went, one note per key
    // (MQ's CorrelId, 24 bytes). HVPutProgressUnderSyncpoint replaces the note of `key` with `note`
    // within the handle's unit of work, so it becomes true with the same HVCommitReceive that puts
    // the file's messages, and is undone with them; HVRemoveProgressUnderSyncpoint takes it away the
    // same way. 0; kHvNoProgressQueue when the chosen send profile names none (or none is chosen), and the
    // failures of a put or a get (the unit is then backed out).
    virtual int HVPutProgressUnderSyncpoint(HvHandle transData, std::string_view key, std::string_view note);
    virtual int HVRemoveProgressUnderSyncpoint(HvHandle transData, std::string_view key);
    // Every note of the send profile's progress queue, browsed and left there. 0; kHvNoProgressQueue,
    // an open's or a get's failures.
    virtual int HVReadProgress(HvHandle transData, std::vector<std::string>& notes);
    // MQ's reason code of the handle's last failed MQ call (MQRC_NONE when the last failure of the
    // library was not MQ's), into `reason`. 0 or kHvBadHandle.
    virtual int HVGetLastMqReason(HvHandle transData, int& reason);
    // Sets an option of the secure object: only "password", exactly 4 bytes; kHvUnknownOption,
    // kHvBadOptionValue, kHvBadHandle.
    virtual int HVSetOptionValue(HvHandle secure, std::string_view name, std::string_view value);
    // Checks that `signature` (base64 of a DER signature) belongs to `data` and the certificate's key.
    // The secure object keeps the key of the certificate it was last given, so a pass that checks every
    // receipt against the same certificate parses it once. 0 when it does; kHvNoPassword, kHvBadCertificate,
    // kHvBadSignatureText, kHvSignatureMismatch, kHvBadHandle.
    virtual int HVVerifySign(HvHandle secure, std::string_view data, std::string_view signature,
                             const HvCertificate& certificate);
    // Free an object and empty the handle; kHvBadHandle when it is not one of the library's. Freeing a
    // transport-data handle backs out what it received and did not commit, and disconnects.
    virtual int HVFreeTransData(HvHandle* transData);
    virtual int HVFreeDynamicLoadHVFactory(HvHandle* factory);
    virtual int HVFreeSecure(HvHandle* secure);
    // Reads `key` of `section` from the configuration file at `path`, cut to `size` - 1 bytes as a
    // buffer of `size` would hold it. 0; kHvConfigUnreadable, kHvNoSuchKey, kHvBadArgument (size 0).
    virtual int GetKeyValueEx(std::string_view path, std::string_view section, std::string_view key,
                              std::string& value, std::size_t size);
    // The text of the most recent failure of any operation above.
    virtual std::string HVGetLastErrorMessage() const;

  protected:
    // Records the failure text and returns `code`, for the operations and for a test's overrides.
    int Fail(int code, std::string text);

  private:
    struct TransData {
        std::string configPath;
        MqTarget send, receive;
        MqTarget progress;  // of the send profile; no queue: none named
        bool sendChosen = false, receiveChosen = false;
        std::map<std::string, MqTarget> profiles;    // chosen since the configuration file was set
        std::map<std::string, MqTarget> progressOf;  // send profile -> its progress queue
        std::unique_ptr<MqSession> session;          // made by the first send or receive
    };
    struct Secure {
        std::string password;
        VerifyKey key;  // of the certificate last checked against, kept while the certificate stays
    };

    int ChooseProfile(HvHandle transData, std::string_view profile, bool send);
    // Fail for a failure of an MQ call made on `td`'s session: MQ's reason code is kept for
    // HVGetLastMqReason.
    int FailMq(TransData& td, int code, std::string text);
    // The session and progress queue of a progress operation, or the failure's code (recorded).
    int ProgressOf(HvHandle transData, const char* call, TransData*& td, MqSession*& session);
    const mqcontrol::MqEntryPoints* Mq();
    TransData* FindTransData(HvHandle h);
    MqSession& SessionOf(TransData& td, const mqcontrol::MqEntryPoints& mq);

    mqcontrol::MqLibrary* loadable_ = nullptr;
    const mqcontrol::MqEntryPoints* fixed_ = nullptr;
    HvHandle next_ = 1;
    std::set<HvHandle> factories_;
    std::map<HvHandle, TransData> transData_;
    std::map<HvHandle, Secure> secures_;
    std::string lastError_;
    int lastMqReason_ = 0;
};

}  // namespace transport
