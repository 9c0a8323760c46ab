// The MQI calls of the stand-in: MQCONN, MQCONNX, MQDISC, MQOPEN, MQCLOSE, MQPUT, MQPUT1, MQGET,
// MQCMIT, MQBACK and MQBEGIN, with MQ's completion and reason codes.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "Descriptor.h"
#include "Runtime.h"
#include "Structures.h"
#include "mqstandin/MqApi.h"
#include "mqstandin/Names.h"
#include "mqstandin/QueueManagerStore.h"

using namespace mqstandin;
using namespace mqstandin::lib;

namespace {

// Carries out MQI calls from C against a queue manager's store and reports each outcome as a
// completion code and a reason. MQCONNX opens the store and registers a Connection with the
// Runtime; later calls find it by handle and take its mutex before touching its queues or store.
// MQOPEN resolves a name to an OpenQueue kept under an object handle, which MQPUT, MQGET and
// MQCLOSE look up, while MQPUT1 resolves and puts without making a handle. Puts and gets under
// syncpoint join the store's unit of work, which MQCMIT, MQBACK or MQDISC ends. The start count
// noted at connect lets later calls detect a queue manager that has restarted since.
void Fail(PMQLONG cc, PMQLONG rc, MQLONG reason) {
    SetCodes(cc, rc, MQCC_FAILED, reason);
}
void Ok(PMQLONG cc, PMQLONG rc) {
    SetCodes(cc, rc, MQCC_OK, MQRC_NONE);
}

// The queue manager's own limit on message length (its MAXMSGL, MQ's default).
constexpr std::int64_t kQueueManagerMaxMsgLength = 4194304;

// The reason for a store result on a call that has a connection.
MQLONG ReasonFor(int result) {
    switch (result) {
        // The start count noted by MQCONNX no longer fits the queue manager, so the application
        // has to connect again.
        case kQueueManagerRestarted:
            return MQRC_CONNECTION_BROKEN;
        case kQueueEmpty:
            return MQRC_NO_MSG_AVAILABLE;
        case kNoSuchObject:
            return MQRC_UNKNOWN_OBJECT_NAME;
        case kQueueFull:
            return MQRC_Q_FULL;
        case kMessageTooBigForQueue:
            return MQRC_MSG_TOO_BIG_FOR_Q;
        case kPutInhibited:
            return MQRC_PUT_INHIBITED;
        case kGetInhibited:
            return MQRC_GET_INHIBITED;
        // Everything without a reason of its own ends here, kStoreOk included, so call this only
        // after a failure. MQGET handles kMessageTooLong itself before it gets this far.
        default:
            return MQRC_RESOURCE_PROBLEM;
    }
}

// MQGET also passes the CorrelId, so this relies on both ids having the same length, 24 bytes in
// MQ.
bool AllZero(const MQBYTE* id) {
    return std::all_of(id, id + MQ_MSG_ID_LENGTH, [](MQBYTE b) { return b == 0; });
}

// MQ character fields are blank padded and need no NUL. A 3-character name in a 48-character field
// is followed by 45 blanks; a name of 48 or more fills the field and is cut there.
void CopyToField(const std::string& text, MQCHAR* field, std::size_t width) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

// Wall-clock time, for the message descriptors. The wait in MQGET uses the steady clock instead,
// so a change of the system time doesn't stretch or shorten it.
std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Whether a put or get joins the connection's unit of work. Both options at once are an error, as in
// MQ; neither means outside syncpoint, MQ's default on these platforms.
MQLONG SyncpointChoice(MQLONG options, MQLONG syncpoint, MQLONG noSyncpoint, bool& join) {
    if ((options & syncpoint) && (options & noSyncpoint)) return MQRC_OPTIONS_ERROR;
    // With neither option this gives false. On the error above, join is left as it was, so a
    // caller must look at the reason first.
    join = (options & syncpoint) != 0;
    return MQRC_NONE;
}

// Resolves what an object descriptor names. The connection's lock is held.
MQLONG Resolve(QueueManagerStore& store, const MQOD& od, MQLONG options, OpenQueue& open) {
    // Each !! turns a flag test into 0 or 1, so the sum counts the input modes asked for: SHARED
    // with EXCLUSIVE gives 2 and is refused, one gives an open for input, none leaves input false.
    int inputOptions = !!(options & MQOO_INPUT_AS_Q_DEF) + !!(options & MQOO_INPUT_SHARED) +
                       !!(options & MQOO_INPUT_EXCLUSIVE);
    if (inputOptions > 1) return MQRC_OPTIONS_ERROR;
    open.input = inputOptions == 1;
    open.output = (options & MQOO_OUTPUT) != 0;
    open.inquire = (options & MQOO_INQUIRE) != 0;
    open.browse = (options & MQOO_BROWSE) != 0;
    std::string name = FieldText(od.ObjectName, MQ_Q_NAME_LENGTH);
    std::string qmgr = FieldText(od.ObjectQMgrName, MQ_Q_MGR_NAME_LENGTH);
    open.name = name;

    if (od.ObjectType == MQOT_Q_MGR) {
        // A blank name means the connected queue manager itself; any other name has to match it
        // exactly.
        if (!name.empty() && name != store.Name()) return MQRC_UNKNOWN_OBJECT_NAME;
        if (open.input || open.output || (options & (MQOO_BROWSE | MQOO_SET)))
            return MQRC_OPTION_NOT_VALID_FOR_TYPE;
        // open.queue stays empty for this kind of object, which is why MQOPEN, MQCLOSE and MQDISC
        // test queueManager before they count opens.
        open.queueManager = true;
        open.name = store.Name();
        return MQRC_NONE;
    }
    if (od.ObjectType != MQOT_Q) return MQRC_OBJECT_TYPE_ERROR;
    if (options & MQOO_SET) return MQRC_FUNCTION_NOT_SUPPORTED;

    QueueDefinition q;
    if (!qmgr.empty() && qmgr != store.Name()) {
        // A queue on another queue manager: MQ sends it through the transmission queue of that name.
        if (open.input || open.inquire || open.browse) return MQRC_OPTION_NOT_VALID_FOR_TYPE;
        // The queue manager's name is looked up as a queue here. For queue Q1 on QM2, a local
        // queue called QM2 with usage XMITQ must exist; the message is stored there, with Q1 and
        // QM2 kept as its destination.
        if (store.FindQueue(qmgr, q) != kStoreOk || q.type != QueueType::Local || q.usage != "XMITQ")
            return MQRC_UNKNOWN_OBJECT_Q_MGR;
        open.queue = qmgr;
        open.remoteQueue = name;
        open.remoteQueueManager = qmgr;
        return MQRC_NONE;
    }
    int rc = store.FindQueue(name, q);
    if (rc == kNoSuchObject) return MQRC_UNKNOWN_OBJECT_NAME;
    if (rc != kStoreOk) return MQRC_RESOURCE_PROBLEM;
    if (q.type == QueueType::Local) {
        open.queue = q.name;
        return MQRC_NONE;
    }
    // From here on the queue is handled as a remote definition, which holds no messages of its
    // own, so it can't be read. Inquire is still allowed, unlike for a name qualified with another
    // queue manager.
    if (open.input || open.browse) return MQRC_OPTION_NOT_VALID_FOR_TYPE;
    // A definition that names no transmission queue falls back to the one called after its remote
    // queue manager: with remote queue manager QM2 and a blank transmission queue, QM2 is looked
    // up.
    std::string xmitq = q.transmissionQueue.empty() ? q.remoteQueueManager : q.transmissionQueue;
    QueueDefinition x;
    // A missing or non-local queue and a local queue of the wrong usage are separate errors, so
    // the type is tested before the usage.
    if (store.FindQueue(xmitq, x) != kStoreOk || x.type != QueueType::Local) return MQRC_UNKNOWN_XMIT_Q;
    if (x.usage != "XMITQ") return MQRC_XMIT_Q_USAGE_ERROR;
    open.queue = x.name;
    open.remoteQueue = q.remoteQueue;
    open.remoteQueueManager = q.remoteQueueManager;
    return MQRC_NONE;
}

// The version-3 outputs of MQOPEN: the queue and queue manager the name resolved to. The caller's
// pointers of version 4 (ObjectString, SelectionString, ResObjectString) are never written.
void FillResolved(const MQOD& in, const OpenQueue& open, const std::string& qmgr, MQOD& od) {
    // Versions 1 and 2 end before the resolved fields, so writing them would run past a smaller
    // caller's structure. Both callers pass the same descriptor as in and od, which works because
    // only Version is read from in.
    if (in.Version < MQOD_VERSION_3) return;
    // For a remote destination the caller is told the final queue and queue manager, not the
    // transmission queue in open.queue where the message is really stored.
    bool remote = !open.remoteQueueManager.empty();
    CopyToField(remote ? open.remoteQueue : open.queue, od.ResolvedQName, MQ_Q_NAME_LENGTH);
    CopyToField(remote ? open.remoteQueueManager : qmgr, od.ResolvedQMgrName, MQ_Q_MGR_NAME_LENGTH);
    if (in.Version >= MQOD_VERSION_4) od.ResolvedType = open.queueManager ? MQOT_Q_MGR : MQOT_Q;
}

// A put to an open queue; the connection's lock is held. MQRC_NONE or the reason; `warning` gets a
// reason for a put that went in with a warning.
MQLONG PutLocked(Connection& connection, const OpenQueue& open, MQMD& md, MQPMO& pmo, MQLONG length,
                 const void* buffer, MQLONG& warning) {
    QueueManagerStore& store = *connection.store;
    bool join = false;
    if (MQLONG reason = SyncpointChoice(pmo.Options, MQPMO_SYNCPOINT, MQPMO_NO_SYNCPOINT, join))
        return reason;
    // The limit itself is allowed: 4194304 bytes pass and 4194305 are refused. This comes before
    // the data is copied, so an oversized message costs no allocation.
    if (length > kQueueManagerMaxMsgLength) return MQRC_MSG_TOO_BIG_FOR_Q_MGR;
    StoredMessage m;
    if (MQLONG reason = TakeDescriptor(md, pmo.Options, NowMs(), m)) return reason;
    // This has to follow TakeDescriptor, so that the random bytes replace whatever it put in the
    // message's correlation id.
    if (pmo.Options & MQPMO_NEW_CORREL_ID) {
        std::random_device random;
        for (auto& b : m.correlId) b = static_cast<unsigned char>(random());
    }
    if (length > 0) m.data.assign(static_cast<const char*>(buffer), static_cast<std::size_t>(length));
    // This runs for each put under syncpoint, so the second put of a unit calls it with the unit
    // already open. Begin before Put, since Put is told to join that unit.
    if (join && store.BeginUnit() != kStoreOk) return MQRC_RESOURCE_PROBLEM;
    // Outside syncpoint while a unit is open: this put alone, committed at once.
    int rc = store.Put(connection.startCount, open.queue, m, open.remoteQueue, open.remoteQueueManager,
                       (pmo.Options & MQPMO_NEW_MSG_ID) != 0, join);
    if (rc != kStoreOk) return ReasonFor(rc);
    // The caller's descriptor and options are filled in only after the store has accepted the
    // message, so a failed put leaves the resolved names in pmo untouched.
    ReturnPutFields(m, pmo.Options, md);
    bool remote = !open.remoteQueueManager.empty();
    CopyToField(remote ? open.remoteQueue : open.queue, pmo.ResolvedQName, MQ_Q_NAME_LENGTH);
    CopyToField(remote ? open.remoteQueueManager : store.Name(), pmo.ResolvedQMgrName, MQ_Q_MGR_NAME_LENGTH);
    // The message is already in the store at this point, so too high a priority can only be a
    // warning, not a failure.
    warning = md.Priority > kMaxPriority ? MQRC_PRIORITY_EXCEEDS_MAXIMUM : MQRC_NONE;
    return MQRC_NONE;
}

// A reason wins over a warning, so a failed put is never reported as a mere warning.
void PutResult(PMQLONG pCompCode, PMQLONG pReason, MQLONG reason, MQLONG warning) {
    if (reason != MQRC_NONE) return Fail(pCompCode, pReason, reason);
    if (warning != MQRC_NONE) return SetCodes(pCompCode, pReason, MQCC_WARNING, warning);
    Ok(pCompCode, pReason);
}

}  // namespace

extern "C" {

// The options live on this call's stack, so whatever MQCONNX writes into them is dropped. All
// checks and the connecting itself are in MQCONNX.
void MQCONN(PMQCHAR pName, PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason) {
    MQCNO cno = {MQCNO_DEFAULT};
    MQCONNX(pName, &cno, pHconn, pCompCode, pReason);
}

void MQCONNX(PMQCHAR pName, PMQCNO pConnectOpts, PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason) {
    if (!pHconn) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    // The handle is set to unusable only after this check. A bad options structure leaves the
    // caller's handle as it was, while later failures leave it unusable.
    if (MQLONG reason = CheckCno(pConnectOpts)) return Fail(pCompCode, pReason, reason);
    *pHconn = MQHC_UNUSABLE_HCONN;
    // The name is a fixed 48-character field: blank padded or ended by a NUL.
    std::string name = FieldText(pName, MQ_Q_MGR_NAME_LENGTH);
    // The name is checked before the store is opened, so a malformed one never gets as far as the
    // data directory.
    if (!IsValidObjectName(name, kQueueManagerNameMax))
        return Fail(pCompCode, pReason, MQRC_Q_MGR_NAME_ERROR);
    auto connection = std::make_shared<Connection>();
    int rc = QueueManagerStore::Open(DataDirectory(), name, connection->store);
    if (rc == kNoSuchQueueManager || rc == kBadName) return Fail(pCompCode, pReason, MQRC_Q_MGR_NAME_ERROR);
    if (rc != kStoreOk) return Fail(pCompCode, pReason, MQRC_Q_MGR_NOT_AVAILABLE);
    QueueManagerState state;
    // A store that opens is not enough, since its data can be there while the queue manager is
    // stopped. The start count is taken from this same state and identifies the run that the
    // connection belongs to.
    if (connection->store->ReadState(state) != kStoreOk || !state.running)
        return Fail(pCompCode, pReason, MQRC_Q_MGR_NOT_AVAILABLE);
    connection->startCount = state.startCount;
    // What a process that ended left open is backed out when the next connection comes, as MQ backs
    // it out when the process's connection goes; a failure leaves it to the next look.
    connection->store->RecoverDeadUnits();
    *pHconn = Runtime::Instance().AddConnection(std::move(connection));
    // Version 5 on: the connection's identifier, unique to it.
    if (pConnectOpts->Version >= MQCNO_VERSION_5) {
        std::random_device random;
        // The identifier starts with these four characters, without a NUL, and random bytes fill
        // the rest: 20 of them in MQ's 24-byte field.
        std::memcpy(pConnectOpts->ConnectionId, "MQCT", 4);
        for (std::size_t i = 4; i < MQ_CONNECTION_ID_LENGTH; ++i)
            pConnectOpts->ConnectionId[i] = static_cast<MQBYTE>(random());
    }
    Ok(pCompCode, pReason);
}

void MQDISC(PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason) {
    if (!pHconn) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    // Taking the handle out of the table first stops new calls from finding the connection. A
    // thread that found it earlier still shares ownership, so the object outlives this call if
    // needed.
    auto connection = Runtime::Instance().RemoveConnection(*pHconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    bool committed = true;
    {
        // This waits for a call in progress to finish. Calls queued behind it then see open as
        // false or find no queues, and fail instead of using a closed connection.
        std::lock_guard lock(connection->mutex);
        connection->open = false;
        // Takes back the counts that MQOPEN added for handles never closed. A handle open for
        // input and output passes -1 and -1; one for output alone passes 0 and -1.
        for (const auto& [handle, open] : connection->queues)
            if (!open.queueManager && (open.input || open.output))
                connection->store->NoteOpen(open.queue, -int{open.input}, -int{open.output});
        connection->queues.clear();
        // A normal disconnect commits the open unit of work, as MQ does; only a process that ends
        // without disconnecting has its unit backed out.
        QueueManagerStore& store = *connection->store;
        // No open unit counts as committed. Otherwise the queue manager must still be in the run
        // this connection joined, as a unit begun before a restart must not be committed into the
        // new run.
        committed = !store.InUnit() || (store.CheckConnection(connection->startCount) == kStoreOk &&
                                        store.CommitUnit() == kStoreOk);
        store.BackoutUnit();  // what a failed commit left
    }
    *pHconn = MQHC_UNUSABLE_HCONN;
    // The connection is gone and the handle unusable even in this case, hence a warning: the
    // disconnect worked but the unit of work was lost.
    if (!committed) return SetCodes(pCompCode, pReason, MQCC_WARNING, MQRC_BACKED_OUT);
    Ok(pCompCode, pReason);
}

void MQOPEN(MQHCONN Hconn, PMQVOID pObjDesc, MQLONG Options, PMQHOBJ pHobj, PMQLONG pCompCode,
            PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    if (MQLONG reason = CheckOd(pObjDesc)) return Fail(pCompCode, pReason, reason);
    if (!pHobj) return Fail(pCompCode, pReason, MQRC_HOBJ_ERROR);
    MQOD& od = *static_cast<MQOD*>(pObjDesc);

    std::lock_guard lock(connection->mutex);
    // MQDISC may have run between the lookup and the lock, so the flag has to be tested again
    // under the lock.
    if (!connection->open) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    QueueManagerStore& store = *connection->store;
    if (int rc = store.CheckConnection(connection->startCount); rc != kStoreOk)
        return Fail(pCompCode, pReason, ReasonFor(rc));
    OpenQueue open;
    // Resolve fills open as it goes, so on failure it is half set; it is dropped here before
    // anything is counted or stored under a handle.
    if (MQLONG reason = Resolve(store, od, Options, open)) return Fail(pCompCode, pReason, reason);
    FillResolved(od, open, store.Name(), od);
    // counted where DISPLAY QLOCAL's IPPROCS and OPPROCS see it
    if (!open.queueManager && (open.input || open.output))
        store.NoteOpen(open.queue, open.input, open.output);
    MQHOBJ handle = Runtime::Instance().NextObjectHandle();
    connection->queues[handle] = std::move(open);
    *pHobj = handle;
    Ok(pCompCode, pReason);
}

void MQCLOSE(MQHCONN Hconn, PMQHOBJ pHobj, MQLONG Options, PMQLONG pCompCode, PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    if (!pHobj) return Fail(pCompCode, pReason, MQRC_HOBJ_ERROR);
    std::lock_guard lock(connection->mutex);
    auto it = connection->queues.find(*pHobj);
    if (it == connection->queues.end()) return Fail(pCompCode, pReason, MQRC_HOBJ_ERROR);
    const OpenQueue& open = it->second;
    // The same test as in MQOPEN keeps the counts balanced. It has to come before the erase,
    // because open refers into the map entry.
    if (!open.queueManager && (open.input || open.output))
        connection->store->NoteOpen(open.queue, -int{open.input}, -int{open.output});
    connection->queues.erase(it);
    *pHobj = MQHO_UNUSABLE_HOBJ;
    Ok(pCompCode, pReason);
}

void MQPUT(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pPutMsgOpts, MQLONG BufferLength,
           PMQVOID pBuffer, PMQLONG pCompCode, PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    std::lock_guard lock(connection->mutex);
    auto it = connection->queues.find(Hobj);
    // This also covers a disconnect by another thread, as MQDISC clears the queues under the same
    // lock. The lock is then held to the end of the put, which keeps the reference to the entry
    // valid.
    if (it == connection->queues.end()) return Fail(pCompCode, pReason, MQRC_HOBJ_ERROR);
    const OpenQueue& open = it->second;
    if (!open.output) return Fail(pCompCode, pReason, MQRC_NOT_OPEN_FOR_OUTPUT);
    if (MQLONG reason = CheckMd(pMsgDesc)) return Fail(pCompCode, pReason, reason);
    if (MQLONG reason = CheckPmo(pPutMsgOpts)) return Fail(pCompCode, pReason, reason);
    if (BufferLength < 0) return Fail(pCompCode, pReason, MQRC_BUFFER_LENGTH_ERROR);
    if (!pBuffer && BufferLength > 0) return Fail(pCompCode, pReason, MQRC_BUFFER_ERROR);
    MQLONG warning = MQRC_NONE;
    MQLONG reason = PutLocked(*connection, open, *static_cast<MQMD*>(pMsgDesc),
                              *static_cast<MQPMO*>(pPutMsgOpts), BufferLength, pBuffer, warning);
    PutResult(pCompCode, pReason, reason, warning);
}

void MQPUT1(MQHCONN Hconn, PMQVOID pObjDesc, PMQVOID pMsgDesc, PMQVOID pPutMsgOpts, MQLONG BufferLength,
            PMQVOID pBuffer, PMQLONG pCompCode, PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    if (MQLONG reason = CheckOd(pObjDesc)) return Fail(pCompCode, pReason, reason);
    if (MQLONG reason = CheckMd(pMsgDesc)) return Fail(pCompCode, pReason, reason);
    if (MQLONG reason = CheckPmo(pPutMsgOpts)) return Fail(pCompCode, pReason, reason);
    if (BufferLength < 0) return Fail(pCompCode, pReason, MQRC_BUFFER_LENGTH_ERROR);
    if (!pBuffer && BufferLength > 0) return Fail(pCompCode, pReason, MQRC_BUFFER_ERROR);
    MQOD& od = *static_cast<MQOD*>(pObjDesc);
    std::lock_guard lock(connection->mutex);
    if (!connection->open) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    QueueManagerStore& store = *connection->store;
    if (int rc = store.CheckConnection(connection->startCount); rc != kStoreOk)
        return Fail(pCompCode, pReason, ReasonFor(rc));
    // As MQOPEN for output, MQPUT and MQCLOSE, in one call.
    OpenQueue open;
    // No handle is made and NoteOpen is not called, so nothing needs closing whether the put works
    // or fails.
    if (MQLONG reason = Resolve(store, od, MQOO_OUTPUT, open)) return Fail(pCompCode, pReason, reason);
    FillResolved(od, open, store.Name(), od);
    MQLONG warning = MQRC_NONE;
    MQLONG reason = PutLocked(*connection, open, *static_cast<MQMD*>(pMsgDesc),
                              *static_cast<MQPMO*>(pPutMsgOpts), BufferLength, pBuffer, warning);
    PutResult(pCompCode, pReason, reason, warning);
}

void MQGET(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pGetMsgOpts, MQLONG BufferLength,
           PMQVOID pBuffer, PMQLONG pDataLength, PMQLONG pCompCode, PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    if (MQLONG reason = CheckMd(pMsgDesc)) return Fail(pCompCode, pReason, reason);
    if (MQLONG reason = CheckGmo(pGetMsgOpts)) return Fail(pCompCode, pReason, reason);
    MQMD& md = *static_cast<MQMD*>(pMsgDesc);
    MQGMO& gmo = *static_cast<MQGMO*>(pGetMsgOpts);
    // The cursor's own messages and locks are not offered: refused rather than taken for another get.
    constexpr MQLONG kNotOffered =
        MQGMO_MSG_UNDER_CURSOR | MQGMO_LOCK | MQGMO_UNLOCK | MQGMO_BROWSE_MSG_UNDER_CURSOR;
    if (gmo.Options & kNotOffered) return Fail(pCompCode, pReason, MQRC_FUNCTION_NOT_SUPPORTED);
    const bool browseFirst = (gmo.Options & MQGMO_BROWSE_FIRST) != 0;
    const bool browse = browseFirst || (gmo.Options & MQGMO_BROWSE_NEXT);
    // One browse option at a time, and never in a unit of work: a browse takes nothing.
    if (browseFirst && (gmo.Options & MQGMO_BROWSE_NEXT)) return Fail(pCompCode, pReason, MQRC_OPTIONS_ERROR);
    if (browse && (gmo.Options & MQGMO_SYNCPOINT)) return Fail(pCompCode, pReason, MQRC_OPTIONS_ERROR);
    std::string queue;
    {
        std::lock_guard lock(connection->mutex);
        auto it = connection->queues.find(Hobj);
        if (it == connection->queues.end()) return Fail(pCompCode, pReason, MQRC_HOBJ_ERROR);
        if (browse && !it->second.browse) return Fail(pCompCode, pReason, MQRC_NOT_OPEN_FOR_BROWSE);
        if (!browse && !it->second.input) return Fail(pCompCode, pReason, MQRC_NOT_OPEN_FOR_INPUT);
        // The name is copied because the lock is released here, and another thread may close the
        // handle while this call waits for a message.
        queue = it->second.queue;
    }
    if (BufferLength < 0) return Fail(pCompCode, pReason, MQRC_BUFFER_LENGTH_ERROR);
    if (!pBuffer && BufferLength > 0) return Fail(pCompCode, pReason, MQRC_BUFFER_ERROR);
    if (!pDataLength) return Fail(pCompCode, pReason, MQRC_DATA_LENGTH_ERROR);

    bool wait = (gmo.Options & MQGMO_WAIT) != 0;
    if (wait && gmo.WaitInterval < 0 && gmo.WaitInterval != MQWI_UNLIMITED)
        return Fail(pCompCode, pReason, MQRC_WAIT_INTERVAL_ERROR);
    bool acceptTruncated = (gmo.Options & MQGMO_ACCEPT_TRUNCATED_MSG) != 0;
    bool join = false;
    if (MQLONG reason = SyncpointChoice(gmo.Options, MQGMO_SYNCPOINT, MQGMO_NO_SYNCPOINT, join))
        return Fail(pCompCode, pReason, reason);

    // Version 1 of the options always matches on both ids (MQ's default match options); from version
    // 2 on MatchOptions says which. An id of all zero bytes matches any message either way.
    MQLONG matchOptions =
        gmo.Version >= MQGMO_VERSION_2 ? gmo.MatchOptions : MQMO_MATCH_MSG_ID | MQMO_MATCH_CORREL_ID;
    MessageMatch match;
    // A filter exists only if emplace creates it; left empty, it accepts any id. With version 1
    // options, a zero MsgId and a nonzero CorrelId, messages are matched on the CorrelId alone.
    if ((matchOptions & MQMO_MATCH_MSG_ID) && !AllZero(md.MsgId))
        std::copy_n(md.MsgId, MQ_MSG_ID_LENGTH, match.msgId.emplace().begin());
    if ((matchOptions & MQMO_MATCH_CORREL_ID) && !AllZero(md.CorrelId))
        std::copy_n(md.CorrelId, MQ_CORREL_ID_LENGTH, match.correlId.emplace().begin());

    using Clock = std::chrono::steady_clock;
    // Fixed once, so repeated looks don't extend the wait. An unlimited interval is negative and
    // becomes 0 here, which does no harm because the loop never compares that case with the
    // deadline.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(wait ? std::max<MQLONG>(gmo.WaitInterval, 0) : 0);
    auto pause = std::chrono::milliseconds(2);
    StoredMessage m;
    int rc;
    for (;;) {
        {
            // The lock is held for one look at a time and not during the sleep, so other threads
            // can use or disconnect the connection while a get waits. That is why open is tested
            // on each pass.
            std::lock_guard lock(connection->mutex);
            if (!connection->open) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
            QueueManagerStore& store = *connection->store;
            if (browse) {
                // The browse cursor lives in the map entry, so the entry is looked up again on
                // each pass rather than kept across the unlocked sleep.
                auto it = connection->queues.find(Hobj);  // closed by another thread meanwhile?
                if (it == connection->queues.end()) return Fail(pCompCode, pReason, MQRC_HOBJ_ERROR);
                rc = store.Browse(connection->startCount, queue, match, browseFirst, it->second.cursor,
                                  static_cast<std::size_t>(BufferLength), acceptTruncated, m);
            } else {
                // Begun on each pass, as another thread may have committed or backed out the unit
                // while this one slept.
                if (join && store.BeginUnit() != kStoreOk)
                    return Fail(pCompCode, pReason, MQRC_RESOURCE_PROBLEM);
                rc = store.Get(connection->startCount, queue, match, static_cast<std::size_t>(BufferLength),
                               acceptTruncated, m, join);
            }
        }
        if (rc != kQueueEmpty || !wait) break;
        // Other processes put without telling us: look again, less often the longer the queue stays empty.
        auto now = Clock::now();
        // Tested after a look, so even a wait interval of 0 checks the queue once.
        if (gmo.WaitInterval != MQWI_UNLIMITED && now >= deadline) break;
        // The sleep is cut to the time left. With a 5 ms wait and instant looks, it sleeps 2 ms,
        // then 3 ms rather than 4, and looks a last time at the deadline.
        auto sleep =
            gmo.WaitInterval == MQWI_UNLIMITED ? pause : std::min<Clock::duration>(pause, deadline - now);
        std::this_thread::sleep_for(sleep);
        // The pauses run 2, 4, 8, 16, 32, 64 and then 100 ms, so a message put by another process
        // is noticed within about a tenth of a second.
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    if (rc != kStoreOk && rc != kMessageTooLong) return Fail(pCompCode, pReason, ReasonFor(rc));

    // A 100-byte message and a 40-byte buffer copy 40 bytes but give a data length of 100, which
    // tells the caller how large a buffer to bring. An empty message copies nothing, so a null
    // buffer of length 0 is fine.
    std::size_t copied = std::min(m.data.size(), static_cast<std::size_t>(BufferLength));
    if (copied > 0) std::memcpy(pBuffer, m.data.data(), copied);
    *pDataLength = static_cast<MQLONG>(m.data.size());
    GiveDescriptor(m, NowMs(), md);
    CopyToField(queue, gmo.ResolvedQName, MQ_Q_NAME_LENGTH);
    // These fields exist only from version 2 on, and those below from version 3, so the version
    // tests keep the writes inside the caller's structure.
    if (gmo.Version >= MQGMO_VERSION_2) {
        gmo.GroupStatus = MQGS_NOT_IN_GROUP;
        gmo.SegmentStatus = MQSS_NOT_A_SEGMENT;
        gmo.Segmentation = MQSEG_INHIBITED;
    }
    if (gmo.Version >= MQGMO_VERSION_3) {
        std::memset(gmo.MsgToken, 0, MQ_MSG_TOKEN_LENGTH);
        gmo.ReturnedLength = rc == kMessageTooLong ? MQRL_UNDEFINED : static_cast<MQLONG>(copied);
    }
    // This has to come before the size test below, which a message too long for the buffer would
    // also meet, and which would report the truncation as accepted.
    if (rc == kMessageTooLong) return SetCodes(pCompCode, pReason, MQCC_WARNING, MQRC_TRUNCATED_MSG_FAILED);
    if (copied < m.data.size())
        return SetCodes(pCompCode, pReason, MQCC_WARNING, MQRC_TRUNCATED_MSG_ACCEPTED);
    Ok(pCompCode, pReason);
}

void MQCMIT(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    std::lock_guard lock(connection->mutex);
    if (!connection->open) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    QueueManagerStore& store = *connection->store;
    // A queue manager that ended meanwhile backed the unit out.
    if (store.CheckConnection(connection->startCount) != kStoreOk) {
        // The unit can't be committed into a different run of the queue manager, so what this
        // connection still holds of it is dropped before the break is reported.
        store.BackoutUnit();
        return Fail(pCompCode, pReason, MQRC_CONNECTION_BROKEN);
    }
    if (store.CommitUnit() != kStoreOk) return Fail(pCompCode, pReason, MQRC_BACKED_OUT);
    Ok(pCompCode, pReason);
}

void MQBACK(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    std::lock_guard lock(connection->mutex);
    if (!connection->open) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    // Unlike MQCMIT, there is no check for a restart first: backing out is what a broken unit
    // needs anyway.
    if (connection->store->BackoutUnit() != kStoreOk) return Fail(pCompCode, pReason, MQRC_RESOURCE_PROBLEM);
    Ok(pCompCode, pReason);
}

// Begins a unit of work. With no other resource manager to coordinate, MQ begins it all the same and
// says so with a warning.
void MQBEGIN(MQHCONN Hconn, PMQVOID pBeginOptions, PMQLONG pCompCode, PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    std::lock_guard lock(connection->mutex);
    if (!connection->open) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    if (connection->store->BeginUnit() != kStoreOk) return Fail(pCompCode, pReason, MQRC_RESOURCE_PROBLEM);
    // Success is reported as a warning too, so a caller that takes anything but MQCC_OK for
    // failure would wrongly give up a unit that has begun.
    SetCodes(pCompCode, pReason, MQCC_WARNING, MQRC_NO_EXTERNAL_PARTICIPANTS);
}

}  // extern "C"
