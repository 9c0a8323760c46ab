// The MQI calls of the stand-in: MQCONN, MQDISC, MQOPEN, MQCLOSE, MQPUT, MQGET, MQCMIT, MQBACK, with
// MQ's completion and reason codes.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime.h"
#include "Structures.h"
#include "mqstandin/MqApi.h"
#include "mqstandin/Names.h"
#include "mqstandin/QueueManagerStore.h"

using namespace mqstandin;
using namespace mqstandin::lib;

namespace {

void Fail(PMQLONG cc, PMQLONG rc, MQLONG reason) {
    SetCodes(cc, rc, MQCC_FAILED, reason);
}
void Ok(PMQLONG cc, PMQLONG rc) {
    SetCodes(cc, rc, MQCC_OK, MQRC_NONE);
}

// The reason for a store result on a call that has a connection.
MQLONG ReasonFor(int result) {
    switch (result) {
        case kQueueManagerRestarted:
            return MQRC_CONNECTION_BROKEN;
        case kQueueEmpty:
            return MQRC_NO_MSG_AVAILABLE;
        case kNoSuchObject:
            return MQRC_UNKNOWN_OBJECT_NAME;
        default:
            return MQRC_RESOURCE_PROBLEM;
    }
}

bool AllZero(const MQBYTE* id) {
    return std::all_of(id, id + MQ_MSG_ID_LENGTH, [](MQBYTE b) { return b == 0; });
}

void CopyToField(const std::string& text, MQCHAR* field, std::size_t width) {
    std::memset(field, ' ', width);
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

// Whether a put or get joins the connection's unit of work. Both options at once are an error, as
// in MQ; neither means outside syncpoint, MQ's default on these platforms. A call outside syncpoint
// while a unit is open cannot be committed on its own here (the unit holds the one SQLite transaction
// of the connection), so it is refused rather than silently made part of the unit.
MQLONG SyncpointChoice(MQLONG options, MQLONG syncpoint, MQLONG noSyncpoint, bool unitOpen, bool& join) {
    if ((options & syncpoint) && (options & noSyncpoint)) return MQRC_OPTIONS_ERROR;
    join = (options & syncpoint) != 0;
    if (!join && unitOpen) return MQRC_RESOURCE_PROBLEM;
    return MQRC_NONE;
}

void FillDescriptor(const StoredMessage& m, MQMD& md) {
    md.Persistence = m.persistence;
    std::memcpy(md.MsgId, m.msgId.data(), MQ_MSG_ID_LENGTH);
    std::memcpy(md.CorrelId, m.correlId.data(), MQ_CORREL_ID_LENGTH);
    CopyToField(m.format, md.Format, MQ_FORMAT_LENGTH);
    CopyToField(m.putDate, md.PutDate, sizeof md.PutDate);
    CopyToField(m.putTime, md.PutTime, sizeof md.PutTime);
}

}  // namespace

extern "C" {

void MQCONN(PMQCHAR pName, PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason) {
    MQCNO cno = {MQCNO_DEFAULT};
    MQCONNX(pName, &cno, pHconn, pCompCode, pReason);
}

void MQCONNX(PMQCHAR pName, PMQCNO pConnectOpts, PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason) {
    if (!pHconn) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    if (MQLONG reason = CheckCno(pConnectOpts)) return Fail(pCompCode, pReason, reason);
    *pHconn = MQHC_UNUSABLE_HCONN;
    // The name is a fixed 48-character field: blank padded or ended by a NUL.
    std::string name = FieldText(pName, MQ_Q_MGR_NAME_LENGTH);
    if (!IsValidObjectName(name, kQueueManagerNameMax))
        return Fail(pCompCode, pReason, MQRC_Q_MGR_NAME_ERROR);
    auto connection = std::make_shared<Connection>();
    int rc = QueueManagerStore::Open(DataDirectory(), name, connection->store);
    if (rc == kNoSuchQueueManager || rc == kBadName) return Fail(pCompCode, pReason, MQRC_Q_MGR_NAME_ERROR);
    if (rc != kStoreOk) return Fail(pCompCode, pReason, MQRC_Q_MGR_NOT_AVAILABLE);
    QueueManagerState state;
    if (connection->store->ReadState(state) != kStoreOk || !state.running)
        return Fail(pCompCode, pReason, MQRC_Q_MGR_NOT_AVAILABLE);
    connection->startCount = state.startCount;
    *pHconn = Runtime::Instance().AddConnection(std::move(connection));
    Ok(pCompCode, pReason);
}

void MQDISC(PMQHCONN pHconn, PMQLONG pCompCode, PMQLONG pReason) {
    if (!pHconn) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    auto connection = Runtime::Instance().RemoveConnection(*pHconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    bool committed = true;
    {
        std::lock_guard lock(connection->mutex);
        connection->open = false;
        connection->queues.clear();
        // A normal disconnect commits the open unit of work, as MQ does; only a process that ends
        // without disconnecting has its unit backed out.
        committed = connection->store->CommitUnit() == kStoreOk;
    }
    *pHconn = MQHC_UNUSABLE_HCONN;
    if (!committed) return SetCodes(pCompCode, pReason, MQCC_WARNING, MQRC_BACKED_OUT);
    Ok(pCompCode, pReason);
}

void MQOPEN(MQHCONN Hconn, PMQVOID pObjDesc, MQLONG Options, PMQHOBJ pHobj, PMQLONG pCompCode,
            PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    if (MQLONG reason = CheckOd(pObjDesc)) return Fail(pCompCode, pReason, reason);
    if (!pHobj) return Fail(pCompCode, pReason, MQRC_HOBJ_ERROR);
    const MQOD& od = *static_cast<const MQOD*>(pObjDesc);
    if (od.ObjectType != MQOT_Q) return Fail(pCompCode, pReason, MQRC_OBJECT_TYPE_ERROR);
    int inputOptions = !!(Options & MQOO_INPUT_AS_Q_DEF) + !!(Options & MQOO_INPUT_SHARED) +
                       !!(Options & MQOO_INPUT_EXCLUSIVE);
    if (inputOptions > 1) return Fail(pCompCode, pReason, MQRC_OPTIONS_ERROR);

    OpenQueue open;
    open.input = inputOptions == 1;
    open.output = (Options & MQOO_OUTPUT) != 0;
    std::string name = FieldText(od.ObjectName, MQ_Q_NAME_LENGTH);
    std::string qmgr = FieldText(od.ObjectQMgrName, MQ_Q_MGR_NAME_LENGTH);

    std::lock_guard lock(connection->mutex);
    if (!connection->open) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    QueueManagerStore& store = *connection->store;
    if (int rc = store.CheckConnection(connection->startCount); rc != kStoreOk)
        return Fail(pCompCode, pReason, ReasonFor(rc));

    QueueDefinition q;
    if (!qmgr.empty() && qmgr != store.Name()) {
        // A queue on another queue manager: MQ sends it through the transmission queue of that name.
        if (open.input) return Fail(pCompCode, pReason, MQRC_OPTION_NOT_VALID_FOR_TYPE);
        if (store.FindQueue(qmgr, q) != kStoreOk || q.type != QueueType::Local || q.usage != "XMITQ")
            return Fail(pCompCode, pReason, MQRC_UNKNOWN_OBJECT_Q_MGR);
        open.queue = qmgr;
        open.remoteQueue = name;
        open.remoteQueueManager = qmgr;
    } else {
        int rc = store.FindQueue(name, q);
        if (rc == kNoSuchObject) return Fail(pCompCode, pReason, MQRC_UNKNOWN_OBJECT_NAME);
        if (rc != kStoreOk) return Fail(pCompCode, pReason, MQRC_RESOURCE_PROBLEM);
        if (q.type == QueueType::Local) {
            open.queue = q.name;
        } else {
            if (open.input) return Fail(pCompCode, pReason, MQRC_OPTION_NOT_VALID_FOR_TYPE);
            std::string xmitq = q.transmissionQueue.empty() ? q.remoteQueueManager : q.transmissionQueue;
            QueueDefinition x;
            if (store.FindQueue(xmitq, x) != kStoreOk || x.type != QueueType::Local)
                return Fail(pCompCode, pReason, MQRC_UNKNOWN_XMIT_Q);
            if (x.usage != "XMITQ") return Fail(pCompCode, pReason, MQRC_XMIT_Q_USAGE_ERROR);
            open.queue = x.name;
            open.remoteQueue = q.remoteQueue;
            open.remoteQueueManager = q.remoteQueueManager;
        }
    }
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
    if (connection->queues.erase(*pHobj) == 0) return Fail(pCompCode, pReason, MQRC_HOBJ_ERROR);
    *pHobj = MQHO_UNUSABLE_HOBJ;
    Ok(pCompCode, pReason);
}

void MQPUT(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pPutMsgOpts, MQLONG BufferLength,
           PMQVOID pBuffer, PMQLONG pCompCode, PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    std::lock_guard lock(connection->mutex);
    auto it = connection->queues.find(Hobj);
    if (it == connection->queues.end()) return Fail(pCompCode, pReason, MQRC_HOBJ_ERROR);
    const OpenQueue& open = it->second;
    if (!open.output) return Fail(pCompCode, pReason, MQRC_NOT_OPEN_FOR_OUTPUT);
    if (MQLONG reason = CheckMd(pMsgDesc)) return Fail(pCompCode, pReason, reason);
    if (MQLONG reason = CheckPmo(pPutMsgOpts)) return Fail(pCompCode, pReason, reason);
    if (BufferLength < 0) return Fail(pCompCode, pReason, MQRC_BUFFER_LENGTH_ERROR);
    if (!pBuffer && BufferLength > 0) return Fail(pCompCode, pReason, MQRC_BUFFER_ERROR);

    MQMD& md = *static_cast<MQMD*>(pMsgDesc);
    bool join = false;
    if (MQLONG reason = SyncpointChoice(static_cast<const MQPMO*>(pPutMsgOpts)->Options, MQPMO_SYNCPOINT,
                                        MQPMO_NO_SYNCPOINT, connection->store->InUnit(), join))
        return Fail(pCompCode, pReason, reason);
    if (join && connection->store->BeginUnit() != kStoreOk)
        return Fail(pCompCode, pReason, MQRC_RESOURCE_PROBLEM);
    StoredMessage m;
    if (BufferLength > 0)
        m.data.assign(static_cast<const char*>(pBuffer), static_cast<std::size_t>(BufferLength));
    std::memcpy(m.msgId.data(), md.MsgId, MQ_MSG_ID_LENGTH);
    std::memcpy(m.correlId.data(), md.CorrelId, MQ_CORREL_ID_LENGTH);
    m.format.assign(md.Format, MQ_FORMAT_LENGTH);
    m.persistence = md.Persistence;
    int rc = connection->store->Put(connection->startCount, open.queue, m, open.remoteQueue,
                                    open.remoteQueueManager);
    if (rc != kStoreOk) return Fail(pCompCode, pReason, ReasonFor(rc));
    FillDescriptor(m, md);
    Ok(pCompCode, pReason);
}

void MQGET(MQHCONN Hconn, MQHOBJ Hobj, PMQVOID pMsgDesc, PMQVOID pGetMsgOpts, MQLONG BufferLength,
           PMQVOID pBuffer, PMQLONG pDataLength, PMQLONG pCompCode, PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    std::string queue;
    {
        std::lock_guard lock(connection->mutex);
        auto it = connection->queues.find(Hobj);
        if (it == connection->queues.end()) return Fail(pCompCode, pReason, MQRC_HOBJ_ERROR);
        if (!it->second.input) return Fail(pCompCode, pReason, MQRC_NOT_OPEN_FOR_INPUT);
        queue = it->second.queue;
    }
    if (MQLONG reason = CheckMd(pMsgDesc)) return Fail(pCompCode, pReason, reason);
    if (MQLONG reason = CheckGmo(pGetMsgOpts)) return Fail(pCompCode, pReason, reason);
    if (BufferLength < 0) return Fail(pCompCode, pReason, MQRC_BUFFER_LENGTH_ERROR);
    if (!pBuffer && BufferLength > 0) return Fail(pCompCode, pReason, MQRC_BUFFER_ERROR);
    if (!pDataLength) return Fail(pCompCode, pReason, MQRC_DATA_LENGTH_ERROR);

    MQMD& md = *static_cast<MQMD*>(pMsgDesc);
    const MQGMO& gmo = *static_cast<const MQGMO*>(pGetMsgOpts);
    bool wait = (gmo.Options & MQGMO_WAIT) != 0;
    if (wait && gmo.WaitInterval < 0 && gmo.WaitInterval != MQWI_UNLIMITED)
        return Fail(pCompCode, pReason, MQRC_WAIT_INTERVAL_ERROR);
    bool acceptTruncated = (gmo.Options & MQGMO_ACCEPT_TRUNCATED_MSG) != 0;
    bool join = false;
    {
        std::lock_guard lock(connection->mutex);
        if (MQLONG reason = SyncpointChoice(gmo.Options, MQGMO_SYNCPOINT, MQGMO_NO_SYNCPOINT,
                                            connection->store->InUnit(), join))
            return Fail(pCompCode, pReason, reason);
    }

    // Version 1 of the options always matches on both ids (MQ's default match options); from version
    // 2 on MatchOptions says which. An id of all zero bytes matches any message either way.
    MQLONG matchOptions =
        gmo.Version >= MQGMO_VERSION_2 ? gmo.MatchOptions : MQMO_MATCH_MSG_ID | MQMO_MATCH_CORREL_ID;
    MessageMatch match;
    if ((matchOptions & MQMO_MATCH_MSG_ID) && !AllZero(md.MsgId))
        std::copy_n(md.MsgId, MQ_MSG_ID_LENGTH, match.msgId.emplace().begin());
    if ((matchOptions & MQMO_MATCH_CORREL_ID) && !AllZero(md.CorrelId))
        std::copy_n(md.CorrelId, MQ_CORREL_ID_LENGTH, match.correlId.emplace().begin());

    using Clock = std::chrono::steady_clock;
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(wait ? std::max<MQLONG>(gmo.WaitInterval, 0) : 0);
    auto pause = std::chrono::milliseconds(2);
    StoredMessage m;
    int rc;
    for (;;) {
        {
            std::lock_guard lock(connection->mutex);
            if (!connection->open) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
            QueueManagerStore& store = *connection->store;
            // A unit begun for this get and left empty is ended again, so waiting for a message never
            // holds the write lock that the putter needs.
            bool began = join && !store.InUnit();
            if (began && store.BeginUnit() != kStoreOk)
                return Fail(pCompCode, pReason, MQRC_RESOURCE_PROBLEM);
            rc = store.Get(connection->startCount, queue, match, static_cast<std::size_t>(BufferLength),
                           acceptTruncated, m);
            if (began && rc != kStoreOk) store.BackoutUnit();
        }
        if (rc != kQueueEmpty || !wait) break;
        // Other processes put without telling us: look again, less often the longer the queue stays empty.
        auto now = Clock::now();
        if (gmo.WaitInterval != MQWI_UNLIMITED && now >= deadline) break;
        auto sleep =
            gmo.WaitInterval == MQWI_UNLIMITED ? pause : std::min<Clock::duration>(pause, deadline - now);
        std::this_thread::sleep_for(sleep);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
    if (rc != kStoreOk && rc != kMessageTooLong) return Fail(pCompCode, pReason, ReasonFor(rc));

    std::size_t copied = std::min(m.data.size(), static_cast<std::size_t>(BufferLength));
    if (copied > 0) std::memcpy(pBuffer, m.data.data(), copied);
    *pDataLength = static_cast<MQLONG>(m.data.size());
    FillDescriptor(m, md);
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
    if (connection->store->CommitUnit() != kStoreOk) return Fail(pCompCode, pReason, MQRC_BACKED_OUT);
    Ok(pCompCode, pReason);
}

void MQBACK(MQHCONN Hconn, PMQLONG pCompCode, PMQLONG pReason) {
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    std::lock_guard lock(connection->mutex);
    if (!connection->open) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
    if (connection->store->BackoutUnit() != kStoreOk) return Fail(pCompCode, pReason, MQRC_RESOURCE_PROBLEM);
    Ok(pCompCode, pReason);
}

}  // extern "C"
