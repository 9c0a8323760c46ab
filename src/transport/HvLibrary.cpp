/*
 * Puts a handle-based interface over MQ messaging and signature checking. A caller takes a factory
 * handle, draws transport-data and secure handles from it, and later calls on those look the
 * handle up before they do their work. For messages the order is configuration file, then a send
 * or receive profile, then puts and gets, which load the MQ library and create the handle's
 * session when first needed. Sends, receives and progress notes of one handle share that session,
 * and commit and backout act on it. A failure leaves one text and one MQ reason, kept for the
 * whole object rather than per handle.
 */
#include "transport/HvLibrary.h"

#include <openssl/crypto.h>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/StringFormat.h"
#include "transport/Signature.h"

namespace transport {
namespace {

std::string Quoted(std::string_view s) {
    return "[" + std::string(s) + "]";
}

}  // namespace

// Each constructor sets one source of entry points: a library that Mq() loads when first needed,
// or a ready table that is used as it stands. Both are kept by address, so the argument must
// outlive this object.
HvLibrary::HvLibrary(mqcontrol::MqLibrary& mq) : loadable_(&mq) {}
HvLibrary::HvLibrary(const mqcontrol::MqEntryPoints& mq) : fixed_(&mq) {}

// Secure handles the caller never freed still hold their passwords here, so the bytes are wiped
// before the strings give up their memory.
HvLibrary::~HvLibrary() {
    for (auto& [h, s] : secures_) OPENSSL_cleanse(s.password.data(), s.password.size());
}

// Returns `code` so that a caller can record and return a failure in one statement. The MQ reason
// is reset too, otherwise a failure that has nothing to do with MQ would show the reason of an
// earlier one.
int HvLibrary::Fail(int code, std::string text) {
    lastError_ = std::move(text);
    lastMqReason_ = 0;
    return code;
}

// Fail must run first: it sets the reason to 0, and would erase the session's reason if it came
// second.
int HvLibrary::FailMq(TransData& td, int code, std::string text) {
    Fail(code, std::move(text));
    if (td.session) lastMqReason_ = static_cast<int>(td.session->LastReason());
    return code;
}

// Successful calls do not clear the text, so it means something only right after a call that
// failed.
std::string HvLibrary::HVGetLastErrorMessage() const {
    return lastError_;
}

// The second argument is ignored. Factories, transport data and secure objects draw their numbers
// from the same counter, so a handle of one kind is not mistaken for another.
HvHandle HvLibrary::HVGetDynamicLoadHVFactory(std::string_view name, std::string_view) {
    if (name != kFactoryName) {
        Fail(kHvUnknownFactory,
             "no transport factory named " + Quoted(name) + ", only " + Quoted(kFactoryName));
        return kNoHandle;
    }
    HvHandle h = next_++;
    factories_.insert(h);
    return h;
}

// The factory is checked only here; the new object keeps no link to it.
HvHandle HvLibrary::HVGetTransData(HvHandle factory) {
    if (!factories_.count(factory)) {
        Fail(kHvBadHandle, "HVGetTransData: not a factory handle");
        return kNoHandle;
    }
    HvHandle h = next_++;
    transData_[h] = TransData{};
    return h;
}

HvHandle HvLibrary::HVGetSecure(HvHandle factory) {
    if (!factories_.count(factory)) {
        Fail(kHvBadHandle, "HVGetSecure: not a factory handle");
        return kNoHandle;
    }
    HvHandle h = next_++;
    secures_[h] = Secure{};
    return h;
}

// The pointer leads into transData_ itself, so it must not be used after HVFreeTransData has
// erased the entry.
HvLibrary::TransData* HvLibrary::FindTransData(HvHandle h) {
    auto it = transData_.find(h);
    return it == transData_.end() ? nullptr : &it->second;
}

int HvLibrary::HVSetTransConfigFile(HvHandle transData, std::string_view path) {
    TransData* td = FindTransData(transData);
    if (!td) return Fail(kHvBadHandle, "HVSetTransConfigFile: not a transport-data handle");
    if (path.empty())
        return Fail(kHvNoConfigPath,
                    "no transport configuration path: the environment variable HVT_HOME is not set");
    std::string content;
    // The content is read only to prove that the file can be read; the profiles are looked up
    // later by path. On failure the earlier path and choices stay in force.
    if (int e = platform::ReadWholeFile(path, content))
        return Fail(kHvConfigUnreadable, "cannot read transport configuration " + std::string(path) + ": " +
                                             platform::ErrorText(e));
    td->configPath = std::string(path);
    // Targets chosen from the previous file no longer count: a send or receive now fails with
    // kHvNoProfileSet until its profile is chosen again, and the emptied cache makes that choice
    // read the new file.
    td->sendChosen = td->receiveChosen = false;
    td->profiles.clear();
    return kHvOk;
}

// Both directions share one cache of profiles, so a profile chosen for sending is not read again
// when chosen for receiving. The cache goes by exact spelling while the section search ignores
// case: "Main" and "MAIN" find the same section but are read and kept separately.
int HvLibrary::ChooseProfile(HvHandle transData, std::string_view profile, bool send) {
    const char* call = send ? "HVSetSendTransInfoByFile" : "HVSetReceiveTransInfoByFile";
    TransData* td = FindTransData(transData);
    if (!td) return Fail(kHvBadHandle, std::string(call) + ": not a transport-data handle");
    if (td->configPath.empty())
        return Fail(kHvNoConfigSet, std::string(call) + ": no transport configuration file has been set");
    const std::string& path = td->configPath;
    // A profile chosen once stays as it was for the handle's life (a pass): choosing it again for
    // every message need not read zez2a.ini four times over.
    if (auto known = td->profiles.find(std::string(profile)); known != td->profiles.end()) {
        // The entry exists, because progressOf is filled together with profiles. Only a send
        // choice moves the progress queue; choosing a receive profile leaves it alone.
        if (send) td->progress = td->progressOf[std::string(profile)];
        (send ? td->send : td->receive) = known->second;
        (send ? td->sendChosen : td->receiveChosen) = true;
        return kHvOk;
    }
    // Read for the error alone, so that an unreadable file is told as such and not as a missing
    // profile.
    std::string content;
    if (int e = platform::ReadWholeFile(path, content))
        return Fail(kHvConfigUnreadable,
                    "cannot read transport configuration " + path + ": " + platform::ErrorText(e));
    // The section is looked for by name first; without this a misspelt profile would merely yield
    // an empty qName and be told as incomplete.
    bool found = false;
    for (const auto& name : platform::GetProfileSectionNames(path))
        found = found || platform::EqualsNoCase(name, profile);
    if (!found) return Fail(kHvNoProfile, "no profile " + Quoted(profile) + " in " + path);
    MqTarget target{platform::GetProfileString(path, profile, "qmgrName", ""),
                    platform::GetProfileString(path, profile, "qName", "")};
    // Only the queue is required. An empty qmgrName is let through.
    if (target.queue.empty())
        return Fail(kHvProfileIncomplete, "profile " + Quoted(profile) + " of " + path + " names no qName");
    // The limits are inclusive: a name of 48 characters passes, one of 49 is refused here, before
    // any MQ call could cut or reject it.
    if (target.queue.size() > MQ_Q_NAME_LENGTH || target.queueManager.size() > MQ_Q_MGR_NAME_LENGTH)
        return Fail(kHvProfileIncomplete, "profile " + Quoted(profile) + " of " + path +
                                              " names a queue or queue manager longer than MQ allows (48)");
    // Progress notes go to the same queue manager as the messages. A profile without progressQName
    // is still accepted; ProgressOf refuses later, when a note is asked for.
    MqTarget progress{target.queueManager, platform::GetProfileString(path, profile, "progressQName", "")};
    if (progress.queue.size() > MQ_Q_NAME_LENGTH)
        return Fail(kHvProfileIncomplete, "profile " + Quoted(profile) + " of " + path +
                                              " names a progress queue longer than MQ allows (48)");
    // Nothing in `td` changes before this point, so a refused profile leaves the earlier choice
    // working and is not cached. The copies into the cache must come before the moves below, which
    // empty the locals.
    td->profiles[std::string(profile)] = target;
    td->progressOf[std::string(profile)] = progress;
    if (send) td->progress = std::move(progress);
    (send ? td->send : td->receive) = std::move(target);
    (send ? td->sendChosen : td->receiveChosen) = true;
    return kHvOk;
}

int HvLibrary::HVSetSendTransInfoByFile(HvHandle transData, std::string_view profile) {
    return ChooseProfile(transData, profile, true);
}

int HvLibrary::HVSetReceiveTransInfoByFile(HvHandle transData, std::string_view profile) {
    return ChooseProfile(transData, profile, false);
}

// Returns null only after Fail has recorded the cause, so callers return kHvMqUnavailable without
// a text of their own. While the library is not loaded, each call tries again.
const mqcontrol::MqEntryPoints* HvLibrary::Mq() {
    const mqcontrol::MqEntryPoints* api = fixed_;
    if (loadable_) {
        if (!loadable_->Loaded()) {
            if (loadable_->Load() != 0) {
                Fail(kHvMqUnavailable, "cannot load the MQ library: " + loadable_->LastError());
                return nullptr;
            }
            // which library carries the messages: IBM MQ's, or the stand-in a setting named
            HVLog("exp", "MQ库: %s", loadable_->Path().c_str());
        }
        api = &loadable_->Api();
    }
    // Checked for a ready table as well as for a loaded library, since either may lack a function.
    if (!api || !HasMessagingEntryPoints(*api)) {
        Fail(kHvMqUnavailable,
             "the MQ library is not loaded or lacks MQCONN/MQOPEN/MQPUT/MQGET/MQCLOSE/MQDISC");
        return nullptr;
    }
    return api;
}

// The session is made once and lives as long as the handle's entry; `mq` matters only on the call
// that makes it.
MqSession& HvLibrary::SessionOf(TransData& td, const mqcontrol::MqEntryPoints& mq) {
    if (!td.session) td.session = std::make_unique<MqSession>(mq);
    return *td.session;
}

int HvLibrary::HVSendData(HvHandle transData, std::string_view message) {
    TransData* td = FindTransData(transData);
    if (!td) return Fail(kHvBadHandle, "HVSendData: not a transport-data handle");
    if (!td->sendChosen) return Fail(kHvNoProfileSet, "HVSendData: no send profile has been chosen");
    const mqcontrol::MqEntryPoints* mq = Mq();
    if (!mq) return kHvMqUnavailable;
    std::string error;
    // Without the syncpoint argument the put does not wait for HVCommitReceive.
    if (int r = SessionOf(*td, *mq).Put(td->send, message, error)) return FailMq(*td, r, error);
    return kHvOk;
}

int HvLibrary::HVSendDataUnderSyncpoint(HvHandle transData, std::string_view message) {
    TransData* td = FindTransData(transData);
    if (!td) return Fail(kHvBadHandle, "HVSendDataUnderSyncpoint: not a transport-data handle");
    if (!td->sendChosen)
        return Fail(kHvNoProfileSet, "HVSendDataUnderSyncpoint: no send profile has been chosen");
    const mqcontrol::MqEntryPoints* mq = Mq();
    if (!mq) return kHvMqUnavailable;
    // Refused before the put: without MQCMIT and MQBACK the caller could neither complete nor undo
    // it.
    if (!HasUnitOfWorkEntryPoints(*mq))
        return Fail(kHvMqUnavailable,
                    "the MQ library lacks MQCMIT/MQBACK, which a put under syncpoint needs");
    std::string error;
    // The last argument puts the message within the session's unit of work; HVCommitReceive
    // completes it and HVBackoutReceive withdraws it.
    if (int r = SessionOf(*td, *mq).Put(td->send, message, error, true)) return FailMq(*td, r, error);
    return kHvOk;
}

int HvLibrary::HVGetMessageId(HvHandle transData, std::string& id) {
    id.clear();
    TransData* td = FindTransData(transData);
    if (!td) return Fail(kHvBadHandle, "HVGetMessageId: not a transport-data handle");
    // Before the first MQ operation there is no session, and the id stays empty with kHvOk.
    if (td->session) id = td->session->LastMessageId();
    return kHvOk;
}

// On entry `length` is the most the caller takes, on return the size received. A received message
// stays in the unit of work until HVCommitReceive or HVBackoutReceive.
int HvLibrary::HVReceiveData(HvHandle transData, std::string& buffer, std::size_t& length, int flag) {
    TransData* td = FindTransData(transData);
    if (!td) return Fail(kHvBadHandle, "HVReceiveData: not a transport-data handle");
    if (!td->receiveChosen) return Fail(kHvNoProfileSet, "HVReceiveData: no receive profile has been chosen");
    if (flag != 1)
        return Fail(kHvBadArgument, Format("HVReceiveData: flag %d (only 1, no wait, is known)", flag));
    const mqcontrol::MqEntryPoints* mq = Mq();
    if (!mq) return kHvMqUnavailable;
    if (!HasUnitOfWorkEntryPoints(*mq))
        return Fail(kHvMqUnavailable,
                    "the MQ library lacks MQCMIT/MQBACK, which keep a received message until it is stored");
    std::string error;
    MqSession& session = SessionOf(*td, *mq);
    int r = session.Get(td->receive, length, buffer, error);
    // With `length` 100 and a waiting message of 250 bytes taken into the unit, the caller gets
    // kHvMessageTooLarge, all 250 bytes and `length` 250, and must still commit or back out. Fail
    // rather than FailMq leaves the MQ reason at 0. When no unit is open, the same code goes the
    // ordinary way of a failure below.
    if (r == kHvMessageTooLarge && session.UnitOpen()) {
        // taken whole within the unit of work, for the caller to keep aside and commit
        Fail(r, error);
        length = buffer.size();
        return r;
    }
    if (r < 0) return FailMq(*td, r, error);
    // kHvNoMessage is positive, so an empty queue arrives here as a result and not as a failure,
    // with `length` 0.
    length = r == kHvOk ? buffer.size() : 0;
    return r;
}

int HvLibrary::HVCommitReceive(HvHandle transData) {
    TransData* td = FindTransData(transData);
    if (!td) return Fail(kHvBadHandle, "HVCommitReceive: not a transport-data handle");
    std::string error;
    // A handle that has not used MQ yet has nothing to commit, which counts as success.
    if (td->session)
        if (int r = td->session->Commit(error)) return FailMq(*td, r, error);
    return kHvOk;
}

int HvLibrary::HVBackoutReceive(HvHandle transData) {
    TransData* td = FindTransData(transData);
    if (!td) return Fail(kHvBadHandle, "HVBackoutReceive: not a transport-data handle");
    std::string error;
    if (td->session)
        if (int r = td->session->Backout(error)) return FailMq(*td, r, error);
    return kHvOk;
}

int HvLibrary::HVGetBackoutCount(HvHandle transData, int& count) {
    count = 0;
    TransData* td = FindTransData(transData);
    if (!td) return Fail(kHvBadHandle, "HVGetBackoutCount: not a transport-data handle");
    // The count belongs to the message held in the open unit, so it must be asked for before
    // commit or backout; otherwise it is 0.
    if (td->session && td->session->UnitOpen()) count = static_cast<int>(td->session->BackoutCount());
    return kHvOk;
}

// Common entry of the progress calls: on kHvOk both `td` and `session` are set. The queue name is
// checked before Mq(), so a profile without progress notes does not cause the library to be
// loaded.
int HvLibrary::ProgressOf(HvHandle transData, const char* call, TransData*& td, MqSession*& session) {
    td = FindTransData(transData);
    if (!td) return Fail(kHvBadHandle, std::string(call) + ": not a transport-data handle");
    if (td->progress.queue.empty())
        return Fail(kHvNoProgressQueue, std::string(call) + ": the send profile names no progressQName");
    const mqcontrol::MqEntryPoints* mq = Mq();
    if (!mq) return kHvMqUnavailable;
    if (!HasUnitOfWorkEntryPoints(*mq))
        return Fail(kHvMqUnavailable, "the MQ library lacks MQCMIT/MQBACK, which the progress notes need");
    session = &SessionOf(*td, *mq);
    return kHvOk;
}

int HvLibrary::HVPutProgressUnderSyncpoint(HvHandle transData, std::string_view key, std::string_view note) {
    TransData* td = nullptr;
    MqSession* session = nullptr;
    if (int r = ProgressOf(transData, "HVPutProgressUnderSyncpoint", td, session)) return r;
    std::string error, old;
    int r = session->TakeMatching(td->progress, key, old, error);
    // Finding no old note is the normal case for a key's first note. Old and new share one unit of
    // work, so a commit replaces the note in one go and a backout brings the old one back.
    if (r == kHvOk || r == kHvNoMessage) r = session->Put(td->progress, note, error, true, key);
    return r == kHvOk ? kHvOk : FailMq(*td, r, error);
}

int HvLibrary::HVRemoveProgressUnderSyncpoint(HvHandle transData, std::string_view key) {
    TransData* td = nullptr;
    MqSession* session = nullptr;
    if (int r = ProgressOf(transData, "HVRemoveProgressUnderSyncpoint", td, session)) return r;
    std::string error, old;
    int r = session->TakeMatching(td->progress, key, old, error);
    // A note that is not there counts as removed, so the call may be repeated for the same key.
    return r == kHvOk || r == kHvNoMessage ? kHvOk : FailMq(*td, r, error);
}

int HvLibrary::HVReadProgress(HvHandle transData, std::vector<std::string>& notes) {
    notes.clear();
    TransData* td = nullptr;
    MqSession* session = nullptr;
    if (int r = ProgressOf(transData, "HVReadProgress", td, session)) return r;
    std::string error;
    int r = session->ReadAll(td->progress, notes, error);
    return r == kHvOk ? kHvOk : FailMq(*td, r, error);
}

// The handle is only checked for being known. The reason is that of the latest failure on any
// handle, and 0 when that failure did not come from MQ; asking with a bad handle itself resets it.
int HvLibrary::HVGetLastMqReason(HvHandle transData, int& reason) {
    reason = 0;
    if (!FindTransData(transData))
        return Fail(kHvBadHandle, "HVGetLastMqReason: not a transport-data handle");
    reason = lastMqReason_;
    return kHvOk;
}

int HvLibrary::HVSetOptionValue(HvHandle secure, std::string_view name, std::string_view value) {
    auto it = secures_.find(secure);
    if (it == secures_.end()) return Fail(kHvBadHandle, "HVSetOptionValue: not a secure handle");
    if (name != "password") return Fail(kHvUnknownOption, "the secure object has no option " + Quoted(name));
    // Exactly four bytes: "123" and "12345" are both refused, and the password set before stays.
    if (value.size() != 4)
        return Fail(kHvBadOptionValue, Format("the secure password must be 4 characters, %zu given%s",
                                              value.size(), value.empty() ? " (none is set)" : ""));
    // Wiped first, because assigning a string does not promise to clear the bytes it held.
    OPENSSL_cleanse(it->second.password.data(), it->second.password.size());
    it->second.password = std::string(value);
    return kHvOk;
}

// The password option must be set beforehand. The signature text is decoded before the certificate
// is loaded, so when both are bad the text is the one reported.
int HvLibrary::HVVerifySign(HvHandle secure, std::string_view data, std::string_view signature,
                            const HvCertificate& certificate) {
    auto it = secures_.find(secure);
    if (it == secures_.end()) return Fail(kHvBadHandle, "HVVerifySign: not a secure handle");
    if (it->second.password.empty())
        return Fail(kHvNoPassword, "HVVerifySign: the password option is not set");
    if (certificate.length < 0 || (certificate.length > 0 && !certificate.data))
        return Fail(kHvBadCertificate, "HVVerifySign: no certificate bytes");
    // A view of the caller's bytes, not a copy; they must stay valid during the call.
    std::string_view cert(reinterpret_cast<const char*>(certificate.data),
                          static_cast<std::size_t>(certificate.length));
    auto der = Base64Decode(signature);
    if (!der) return Fail(kHvBadSignatureText, "the signature text is not base64");
    std::string why;
    VerifyKey& key = it->second.key;
    // The key stays with the secure handle, so a run of signatures under one certificate loads it
    // once; a different certificate replaces it.
    if (!key.LoadedFrom(cert) && key.Load(cert, why) != kVerifyOk)
        return Fail(kHvBadCertificate, "certificate: " + why);
    // Any result other than success or a bad certificate is told as a mismatch, with the
    // verifier's own words.
    switch (key.Verify(data, *der, why)) {
        case kVerifyOk:
            return kHvOk;
        case kVerifyBadCertificate:
            return Fail(kHvBadCertificate, "certificate: " + why);
        default:
            return Fail(kHvSignatureMismatch, why);
    }
}

// Erasing the entry also destroys its session. The caller's handle is set to kNoHandle, so it no
// longer names the freed object.
int HvLibrary::HVFreeTransData(HvHandle* transData) {
    if (!transData || !transData_.erase(*transData))
        return Fail(kHvBadHandle, "HVFreeTransData: not a transport-data handle");
    *transData = kNoHandle;
    return kHvOk;
}

// Only the factory goes; transport-data and secure handles drawn from it stay usable and are freed
// by their own calls.
int HvLibrary::HVFreeDynamicLoadHVFactory(HvHandle* factory) {
    if (!factory || !factories_.erase(*factory))
        return Fail(kHvBadHandle, "HVFreeDynamicLoadHVFactory: not a factory handle");
    *factory = kNoHandle;
    return kHvOk;
}

int HvLibrary::HVFreeSecure(HvHandle* secure) {
    // A null pointer is treated like an unknown handle.
    auto it = secure ? secures_.find(*secure) : secures_.end();
    if (it == secures_.end()) return Fail(kHvBadHandle, "HVFreeSecure: not a secure handle");
    OPENSSL_cleanse(it->second.password.data(), it->second.password.size());
    secures_.erase(it);
    *secure = kNoHandle;
    return kHvOk;
}

// Works on a path alone, without a handle. `size` is that of a C buffer including its closing NUL,
// hence 0 is refused.
int HvLibrary::GetKeyValueEx(std::string_view path, std::string_view section, std::string_view key,
                             std::string& value, std::size_t size) {
    value.clear();
    if (size == 0) return Fail(kHvBadArgument, "GetKeyValueEx: buffer size 0");
    std::string content;
    if (int e = platform::ReadWholeFile(path, content))
        return Fail(kHvConfigUnreadable, "cannot read transport configuration " + std::string(path) + ": " +
                                             platform::ErrorText(e));
    for (const auto& [k, v] : platform::GetProfileSection(path, section)) {
        // Keys match without regard to case, and the first match wins when a key is repeated.
        if (!platform::EqualsNoCase(k, key)) continue;
        // With `size` 10 at most 9 characters are returned. A longer value is cut silently and
        // still gives kHvOk; `size` 1 gives an empty value.
        value = v.substr(0, size - 1);
        return kHvOk;
    }
    return Fail(kHvNoSuchKey,
                "no key " + std::string(key) + " in section " + Quoted(section) + " of " + std::string(path));
}

}  // namespace transport
