// MQINQ: the attributes of an open queue or of the queue manager, with MQ's selectors, order of
// answers and reason codes.
#include <cstring>
#include <string>
#include <vector>

#include "Descriptor.h"
#include "Runtime.h"
#include "mqstandin/MqApi.h"
#include "mqstandin/QueueManagerStore.h"

using namespace mqstandin;
using namespace mqstandin::lib;

namespace {

// A larger count is refused before any selector is read, which also bounds the work done while the
// connection's lock is held.
constexpr MQLONG kMaxSelectors = 256;
// In bytes, 4 MB. Only an inquiry on the queue manager gives this value; a local queue answers
// with its own maxMessageLength.
constexpr MQLONG kQueueManagerMaxMsgLength = 4194304;
constexpr MQLONG kCommandLevel = 940;  // MQ 9.4

// Decides which of the caller's two output arrays an answer goes to. A value outside the range,
// negative ones included, takes the character path and is refused there unless kCharWidths lists
// it: 2000 has no row and ends as MQRC_SELECTOR_ERROR.
bool IsIntegerSelector(MQLONG selector) {
    return selector >= 0 && selector < 2000;  // MQIA_*; MQCA_* are 2001 to 4000
}

struct CharAttr {
    MQLONG selector;
    std::size_t width;
};
// Also serves as the list of known character selectors: MQINQ looks here before it calls
// CharAttrValue, so a selector handled there but without a row here is still refused.
constexpr CharAttr kCharWidths[] = {
    {MQCA_Q_NAME, MQ_Q_NAME_LENGTH},
    {MQCA_Q_DESC, MQ_Q_DESC_LENGTH},
    {MQCA_Q_MGR_NAME, MQ_Q_MGR_NAME_LENGTH},
    {MQCA_REMOTE_Q_NAME, MQ_Q_NAME_LENGTH},
    {MQCA_REMOTE_Q_MGR_NAME, MQ_Q_MGR_NAME_LENGTH},
    {MQCA_XMIT_Q_NAME, MQ_Q_NAME_LENGTH},
    {MQCA_BACKOUT_REQ_Q_NAME, MQ_Q_NAME_LENGTH},
};

// One attribute's value: MQRC_NONE, MQRC_SELECTOR_ERROR (no such selector) or
// MQRC_SELECTOR_NOT_FOR_TYPE (a selector of another kind of object).
MQLONG IntegerAttr(const OpenQueue& open, const QueueDefinition& q, std::int64_t depth, MQLONG selector,
                   MQLONG& value) {
    // Must come before any use of q: for a queue manager handle MQINQ looks up no queue, so q
    // holds no definition and depth is 0.
    if (open.queueManager) {
        switch (selector) {
            case MQIA_CODED_CHAR_SET_ID:
                value = kQueueManagerCcsid;
                return MQRC_NONE;
            case MQIA_MAX_MSG_LENGTH:
                value = kQueueManagerMaxMsgLength;
                return MQRC_NONE;
            case MQIA_MAX_PRIORITY:
                value = kMaxPriority;
                return MQRC_NONE;
            case MQIA_COMMAND_LEVEL:
                value = kCommandLevel;
                return MQRC_NONE;
            case MQIA_CURRENT_Q_DEPTH:
            case MQIA_MAX_Q_DEPTH:
            case MQIA_Q_TYPE:
            case MQIA_USAGE:
            case MQIA_DEF_PERSISTENCE:
            case MQIA_DEF_PRIORITY:
            case MQIA_INHIBIT_GET:
            case MQIA_INHIBIT_PUT:
            case MQIA_BACKOUT_THRESHOLD:
                return MQRC_SELECTOR_NOT_FOR_TYPE;
        }
        return MQRC_SELECTOR_ERROR;
    }
    // Every type other than Local is answered as a remote queue definition.
    bool local = q.type == QueueType::Local;
    switch (selector) {
        case MQIA_Q_TYPE:
            value = local ? MQQT_LOCAL : MQQT_REMOTE;
            return MQRC_NONE;
        // This and the priority below must agree with TakeDescriptor, which resolves the "as queue
        // default" values to not persistent and 0 when a message is put.
        case MQIA_DEF_PERSISTENCE:
            value = MQPER_NOT_PERSISTENT;
            return MQRC_NONE;
        case MQIA_DEF_PRIORITY:
            value = 0;
            return MQRC_NONE;
        case MQIA_INHIBIT_PUT:
            value = q.putEnabled ? MQQA_PUT_ALLOWED : MQQA_PUT_INHIBITED;
            return MQRC_NONE;
    }
    // Attributes that both kinds of queue share have been answered above; from here on a remote
    // definition has no values to give, only the choice between two reasons.
    if (!local) {
        switch (selector) {
            case MQIA_CURRENT_Q_DEPTH:
            case MQIA_MAX_Q_DEPTH:
            case MQIA_MAX_MSG_LENGTH:
            case MQIA_USAGE:
            case MQIA_INHIBIT_GET:
            case MQIA_BACKOUT_THRESHOLD:
                return MQRC_SELECTOR_NOT_FOR_TYPE;
        }
        return MQRC_SELECTOR_ERROR;
    }
    switch (selector) {
        case MQIA_CURRENT_Q_DEPTH:
            value = static_cast<MQLONG>(depth);
            return MQRC_NONE;
        case MQIA_MAX_Q_DEPTH:
            value = static_cast<MQLONG>(q.maxDepth);
            return MQRC_NONE;
        case MQIA_MAX_MSG_LENGTH:
            value = static_cast<MQLONG>(q.maxMessageLength);
            return MQRC_NONE;
        case MQIA_USAGE:
            // Any usage text other than exactly "XMITQ" reads as a normal queue.
            value = q.usage == "XMITQ" ? MQUS_TRANSMISSION : MQUS_NORMAL;
            return MQRC_NONE;
        case MQIA_INHIBIT_GET:
            value = q.getEnabled ? MQQA_GET_ALLOWED : MQQA_GET_INHIBITED;
            return MQRC_NONE;
        case MQIA_BACKOUT_THRESHOLD:
            value = 0;
            return MQRC_NONE;
        case MQIA_CODED_CHAR_SET_ID:
        case MQIA_MAX_PRIORITY:
        case MQIA_COMMAND_LEVEL:
            return MQRC_SELECTOR_NOT_FOR_TYPE;
    }
    return MQRC_SELECTOR_ERROR;
}

// The value comes back at its natural length, and MQINQ brings it to the field width. It means
// something only when the result is MQRC_NONE.
MQLONG CharAttrValue(const OpenQueue& open, const QueueDefinition& q, const std::string& qmgr,
                     MQLONG selector, std::string& value) {
    if (open.queueManager) {
        // The comma operator assigns the name first and then returns MQRC_NONE.
        if (selector == MQCA_Q_MGR_NAME) return value = qmgr, MQRC_NONE;
        return selector == MQCA_Q_NAME || selector == MQCA_Q_DESC || selector == MQCA_REMOTE_Q_NAME ||
                       selector == MQCA_REMOTE_Q_MGR_NAME || selector == MQCA_XMIT_Q_NAME ||
                       selector == MQCA_BACKOUT_REQ_Q_NAME
                   ? MQRC_SELECTOR_NOT_FOR_TYPE
                   : MQRC_SELECTOR_ERROR;
    }
    bool local = q.type == QueueType::Local;
    switch (selector) {
        case MQCA_Q_NAME:
            value = q.name;
            return MQRC_NONE;
        case MQCA_Q_DESC:
            value = q.description;
            return MQRC_NONE;
        case MQCA_BACKOUT_REQ_Q_NAME:
            if (!local) return MQRC_SELECTOR_NOT_FOR_TYPE;
            // The empty value reaches the caller as a field full of blanks, since MQINQ pads it.
            value.clear();
            return MQRC_NONE;
        case MQCA_REMOTE_Q_NAME:
        case MQCA_REMOTE_Q_MGR_NAME:
        case MQCA_XMIT_Q_NAME:
            if (local) return MQRC_SELECTOR_NOT_FOR_TYPE;
            value = selector == MQCA_REMOTE_Q_NAME       ? q.remoteQueue
                    : selector == MQCA_REMOTE_Q_MGR_NAME ? q.remoteQueueManager
                                                         : q.transmissionQueue;
            return MQRC_NONE;
        case MQCA_Q_MGR_NAME:
            return MQRC_SELECTOR_NOT_FOR_TYPE;
    }
    return MQRC_SELECTOR_ERROR;
}

std::size_t CharWidth(MQLONG selector) {
    for (const CharAttr& c : kCharWidths)
        if (c.selector == selector) return c.width;
    // No row has a width of 0, so 0 can stand for an unknown selector.
    return 0;
}

}  // namespace

extern "C" {

void MQINQ(MQHCONN Hconn, MQHOBJ Hobj, MQLONG SelectorCount, PMQLONG pSelectors, MQLONG IntAttrCount,
           PMQLONG pIntAttrs, MQLONG CharAttrLength, PMQCHAR pCharAttrs, PMQLONG pCompCode, PMQLONG pReason) {
    auto fail = [&](MQLONG reason) { SetCodes(pCompCode, pReason, MQCC_FAILED, reason); };
    auto connection = Runtime::Instance().FindConnection(Hconn);
    if (!connection) return fail(MQRC_HCONN_ERROR);
    // Held until the return, because `open` below refers to an element of the connection's queue
    // map. The connection's open flag is tested only under the lock, as it may have changed since
    // the lookup.
    std::lock_guard lock(connection->mutex);
    if (!connection->open) return fail(MQRC_HCONN_ERROR);
    auto it = connection->queues.find(Hobj);
    if (it == connection->queues.end()) return fail(MQRC_HOBJ_ERROR);
    const OpenQueue& open = it->second;
    if (!open.inquire) return fail(MQRC_NOT_OPEN_FOR_INQUIRE);
    if (SelectorCount < 0 || SelectorCount > kMaxSelectors) return fail(MQRC_SELECTOR_COUNT_ERROR);
    // A count of 0 is valid even with a null array: the call then does its checks, writes no
    // attributes and ends with MQCC_OK.
    if (SelectorCount > 0 && !pSelectors) return fail(MQRC_SELECTOR_ERROR);
    if (IntAttrCount < 0) return fail(MQRC_INT_ATTR_COUNT_ERROR);
    if (IntAttrCount > 0 && !pIntAttrs) return fail(MQRC_INT_ATTRS_ARRAY_ERROR);
    if (CharAttrLength < 0) return fail(MQRC_CHAR_ATTR_LENGTH_ERROR);
    if (CharAttrLength > 0 && !pCharAttrs) return fail(MQRC_CHAR_ATTRS_ERROR);

    QueueManagerStore& store = *connection->store;
    if (store.CheckConnection(connection->startCount) != kStoreOk) return fail(MQRC_CONNECTION_BROKEN);
    QueueDefinition q;
    std::int64_t depth = 0;
    // The name in open.name is tried first, and open.queue when that is empty or no longer found.
    // Only when both fail is the object reported as changed.
    if (!open.queueManager) {
        // A remote queue definition is inquired as itself, not as its transmission queue.
        if (store.FindQueue(open.name.empty() ? open.queue : open.name, q) != kStoreOk &&
            store.FindQueue(open.queue, q) != kStoreOk)
            return fail(MQRC_OBJECT_CHANGED);
        std::vector<QueueDepth> depths;
        if (store.Depths(depths) != kStoreOk) return fail(MQRC_RESOURCE_PROBLEM);
        // The depth stays 0 when the store lists no entry for the queue.
        for (const QueueDepth& d : depths)
            if (d.name == q.name) depth = d.depth;
    }

    // Every selector is checked before anything is written.
    std::vector<MQLONG> integers;
    std::string chars;
    for (MQLONG i = 0; i < SelectorCount; ++i) {
        MQLONG selector = pSelectors[i];
        if (IsIntegerSelector(selector)) {
            MQLONG value = 0;
            // MQRC_NONE is 0, so any other reason ends the call here, with the caller's arrays
            // still untouched.
            if (MQLONG reason = IntegerAttr(open, q, depth, selector, value)) return fail(reason);
            // Each kind keeps the order of its own selectors. Asking for current depth, queue name
            // and maximum depth gives two integers, the depth and then the maximum, and one name
            // in the character buffer.
            integers.push_back(value);
        } else {
            std::size_t width = CharWidth(selector);
            std::string value;
            if (width == 0) return fail(MQRC_SELECTOR_ERROR);
            if (MQLONG reason = CharAttrValue(open, q, store.Name(), selector, value)) return fail(reason);
            // Fields are packed without separators, so each must have its exact width for the
            // caller to find the next. With a width of 48, "ORDERS" gets 42 blanks; a longer value
            // is cut.
            value.resize(width, ' ');
            chars += value.substr(0, width);
        }
    }
    MQLONG warning = MQRC_NONE;
    for (std::size_t i = 0; i < integers.size(); ++i) {
        // Tested before the write, so a count of 0 with a null array is never dereferenced. With
        // three answers and a count of 2, the first two are written and the call ends in a
        // warning.
        if (static_cast<MQLONG>(i) >= IntAttrCount) {
            warning = MQRC_INT_ATTR_COUNT_TOO_SMALL;
            break;
        }
        pIntAttrs[i] = integers[i];
    }
    std::size_t room = static_cast<std::size_t>(CharAttrLength);
    // pCharAttrs may be null when the length is 0. A buffer longer than the answers keeps its old
    // content past their end.
    if (room > 0) std::memcpy(pCharAttrs, chars.data(), std::min(room, chars.size()));
    // When both arrays are too small, the integer warning is the one reported, though the
    // characters that fit have been copied as well.
    if (chars.size() > room && warning == MQRC_NONE) warning = MQRC_CHAR_ATTRS_TOO_SHORT;
    if (warning != MQRC_NONE) return SetCodes(pCompCode, pReason, MQCC_WARNING, warning);
    SetCodes(pCompCode, pReason, MQCC_OK, MQRC_NONE);
}

}  // extern "C"
