// The MQAI calls of the stand-in: bags, and mqExecute for the two channel commands the station sends
// (inquire channel status, start channel), answered from the queue manager's channel table.
#include <algorithm>
#include <cstring>
#include <optional>

#include "Runtime.h"
#include "mqstandin/MqApi.h"
#include "mqstandin/Names.h"
#include "mqstandin/QueueManagerStore.h"

using namespace mqstandin;
using namespace mqstandin::lib;

namespace {

// Returns void so that the calls below, which are void themselves, can report a reason and leave
// in a single return statement.
void Fail(PMQLONG cc, PMQLONG rc, MQLONG reason) {
    SetCodes(cc, rc, MQCC_FAILED, reason);
}
void Ok(PMQLONG cc, PMQLONG rc) {
    SetCodes(cc, rc, MQCC_OK, MQRC_NONE);
}

// Finds one item: with MQIND_NONE the selector must occur once, otherwise its index-th occurrence.
MQLONG FindItem(const Bag& bag, MQLONG selector, MQLONG index, ItemKind kind, const BagItem*& out) {
    // Matches are gathered in the order they were added, which is what index counts. The pointers
    // lead into bag.items, so the caller must hold the bag lock and leave the items alone while it
    // uses the result. For a selector present twice, MQIND_NONE gives MQRC_SELECTOR_NOT_UNIQUE, 0
    // and 1 find an item, and 2 gives MQRC_INDEX_NOT_PRESENT.
    std::vector<const BagItem*> found;
    for (const BagItem& item : bag.items)
        if (item.selector == selector) found.push_back(&item);
    if (found.empty()) return MQRC_SELECTOR_NOT_PRESENT;
    if (index == MQIND_NONE) {
        if (found.size() > 1) return MQRC_SELECTOR_NOT_UNIQUE;
        out = found.front();
    } else {
        if (index < 0 || static_cast<std::size_t>(index) >= found.size()) return MQRC_INDEX_NOT_PRESENT;
        out = found[static_cast<std::size_t>(index)];
    }
    // The kind is compared only after the item is chosen, so items of another kind with the same
    // selector still count towards uniqueness and index. `out` is already set when the kind is
    // wrong; callers must go by the returned reason.
    return out->kind == kind ? MQRC_NONE : MQRC_SELECTOR_WRONG_TYPE;
}

// PCF strings come back blank-padded to their field widths, as MQ returns them.
std::string Padded(std::string text, std::size_t width) {
    // Only lengthens: text longer than the field is returned whole, not cut.
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

BagItem Integer(MQLONG selector, MQLONG value) {
    BagItem item;
    item.selector = selector;
    item.kind = ItemKind::Integer;
    item.integer = value;
    return item;
}

BagItem String(MQLONG selector, std::string text) {
    BagItem item;
    item.selector = selector;
    item.kind = ItemKind::String;
    item.text = std::move(text);
    return item;
}

// Types are matched exactly, in upper case; anything else becomes 0.
MQLONG ChannelTypeValue(const std::string& type) {
    if (type == "SDR") return MQCHT_SENDER;
    if (type == "SVR") return MQCHT_SERVER;
    if (type == "RCVR") return MQCHT_RECEIVER;
    if (type == "RQSTR") return MQCHT_REQUESTER;
    return 0;
}

// The instance attributes an Inquire Channel Status asks for: the selectors of mqAddInquiry, and the
// values of MQIACH_CHANNEL_INSTANCE_ATTRS items in the admin bag. MQIACF_ALL asks for all of them.
struct InstanceAttrs {
    // Filled from both sources in mqExecute. Duplicates do no harm, because Wants only asks
    // whether a selector is present.
    std::vector<MQLONG> selectors;
    bool Wants(MQLONG selector) const {
        return std::find(selectors.begin(), selectors.end(), MQIACF_ALL) != selectors.end() ||
               std::find(selectors.begin(), selectors.end(), selector) != selectors.end();
    }
};

// What MQ always returns for a channel instance, then what was asked for of the rest.
std::vector<BagItem> StatusItems(const ChannelRecord& c, const InstanceAttrs& attrs) {
    // The completion code and reason lead each response, here as in AddFailure, so a caller can
    // read these two from a nested bag before knowing whether it describes a channel or a failure.
    std::vector<BagItem> items = {
        Integer(MQIASY_COMP_CODE, MQCC_OK),
        Integer(MQIASY_REASON, MQRC_NONE),
        String(MQCACH_CHANNEL_NAME, Padded(c.definition.name, MQ_CHANNEL_NAME_LENGTH)),
        Integer(MQIACH_CHANNEL_TYPE, ChannelTypeValue(c.definition.type)),
        String(MQCACH_XMIT_Q_NAME, Padded(c.definition.transmissionQueue, MQ_Q_NAME_LENGTH)),
        String(MQCACH_CONNECTION_NAME, Padded(c.definition.connectionName, MQ_CONN_NAME_LENGTH)),
        Integer(MQIACH_CHANNEL_STATUS, c.status.value_or(MQCHS_INACTIVE)),
    };
    // The text members are references into `c`, which outlives the array, so nothing is copied
    // until an item is made.
    const struct {
        MQLONG selector;
        const std::string& text;
        std::size_t width;
    } optional[] = {
        {MQCACH_LAST_MSG_DATE, c.lastMsgDate, MQ_DATE_LENGTH},
        {MQCACH_LAST_MSG_TIME, c.lastMsgTime, MQ_TIME_LENGTH},
        {MQCACH_CHANNEL_START_DATE, c.startDate, MQ_DATE_LENGTH},
        {MQCACH_CHANNEL_START_TIME, c.startTime, MQ_TIME_LENGTH},
    };
    // An attribute that was not asked for is left out altogether. One that was asked for but has
    // no value comes back as a field of blanks, so its presence does not prove that a date or time
    // is known.
    for (const auto& o : optional)
        if (attrs.Wants(o.selector)) items.push_back(String(o.selector, Padded(o.text, o.width)));
    return items;
}

// What the command server answered: one item list per response message.
struct Answer {
    // Two kinds of failure are kept apart. With a reason set here, mqExecute returns at once and
    // leaves the response bag as it was; with `failed` set, the responses are stored first and the
    // call then fails with MQRCCF_COMMAND_FAILED.
    MQLONG reason = MQRC_NONE;  // MQRC_* of the call itself, before any response
    std::vector<std::vector<BagItem>> responses;
    bool failed = false;  // some response carries a failure
};

void AddFailure(Answer& answer, MQLONG reason) {
    answer.responses.push_back({Integer(MQIASY_COMP_CODE, MQCC_FAILED), Integer(MQIASY_REASON, reason)});
    answer.failed = true;
}

// The caller holds the connection's mutex and has checked that it is open. The bag lock is not
// held here, so the function works only on the copies it is given and returns plain item lists
// instead of bags.
Answer Execute(Connection& connection, MQLONG command, const std::string& channel,
               const InstanceAttrs& attrs) {
    Answer answer;
    QueueManagerStore& store = *connection.store;
    if (store.CheckConnection(connection.startCount) != kStoreOk) {
        answer.reason = MQRC_CONNECTION_BROKEN;
        return answer;
    }
    QueueManagerState state;
    if (store.ReadState(state) != kStoreOk) {
        answer.reason = MQRC_RESOURCE_PROBLEM;
        return answer;
    }
    // Tested before the command is looked at, so without a command server not even an unknown
    // command gets a response of its own.
    if (!state.commandServer) {
        answer.reason = MQRC_CMD_SERVER_NOT_AVAILABLE;
        return answer;
    }
    if (command == MQCMD_INQUIRE_CHANNEL_STATUS) {
        std::vector<ChannelRecord> channels;
        if (store.ListChannels(channel, channels) != kStoreOk) {
            answer.reason = MQRC_RESOURCE_PROBLEM;
            return answer;
        }
        // Channels without a status are skipped. If none is left, a single failure response is
        // made, so the caller finds a reason in the response bag and not an empty bag.
        for (const ChannelRecord& c : channels)
            if (c.status) answer.responses.push_back(StatusItems(c, attrs));
        if (answer.responses.empty()) AddFailure(answer, MQRCCF_CHL_STATUS_NOT_FOUND);
    } else if (command == MQCMD_START_CHANNEL) {
        // An unknown channel is the command's own failure and goes into a response; any other
        // store error fails the whole call and yields no response.
        int rc = store.StartChannel(channel);
        if (rc == kStoreOk)
            answer.responses.push_back(
                {Integer(MQIASY_COMP_CODE, MQCC_OK), Integer(MQIASY_REASON, MQRC_NONE)});
        else if (rc == kNoSuchObject)
            AddFailure(answer, MQRCCF_CHANNEL_NOT_FOUND);
        else
            answer.reason = MQRC_RESOURCE_PROBLEM;
    } else {
        // An unsupported command is answered like a failed one: the call returns
        // MQRCCF_COMMAND_FAILED, and this reason is in the nested bag.
        AddFailure(answer, MQRCCF_CFH_COMMAND_ERROR);
    }
    return answer;
}

}  // namespace

extern "C" {

void mqCreateBag(MQLONG Options, PMQHBAG pBag, PMQLONG pCompCode, PMQLONG pReason) {
    if (!pBag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    Runtime& rt = Runtime::Instance();
    // The calls in this file take this lock before they look up a bag and keep it while they use
    // the pointer, since another thread could otherwise delete or change the bag meanwhile.
    std::lock_guard lock(rt.BagLock());
    Bag bag;
    bag.options = Options;
    *pBag = rt.AddBag(std::move(bag));
    Ok(pCompCode, pReason);
}

void mqDeleteBag(PMQHBAG pBag, PMQLONG pCompCode, PMQLONG pReason) {
    if (!pBag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    Runtime& rt = Runtime::Instance();
    std::lock_guard lock(rt.BagLock());
    Bag* bag = rt.FindBag(*pBag);
    if (!bag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    // The nested bags that mqExecute creates are marked as system bags, so a caller cannot delete
    // them by handle and leave the response bag pointing at nothing.
    if (bag->system) return Fail(pCompCode, pReason, MQRC_SYSTEM_BAG_NOT_DELETABLE);
    rt.DeleteBag(*pBag);
    *pBag = MQHB_UNUSABLE_HBAG;
    Ok(pCompCode, pReason);
}

void mqAddString(MQHBAG Bag, MQLONG Selector, MQLONG BufferLength, PMQCHAR pBuffer, PMQLONG pCompCode,
                 PMQLONG pReason) {
    // MQBL_NULL_TERMINATED is the one negative length allowed. A null buffer passes only with
    // length 0, which adds an empty string; strlen below therefore never sees a null pointer.
    if (BufferLength < MQBL_NULL_TERMINATED) return Fail(pCompCode, pReason, MQRC_BUFFER_LENGTH_ERROR);
    if (!pBuffer && BufferLength != 0) return Fail(pCompCode, pReason, MQRC_BUFFER_ERROR);
    Runtime& rt = Runtime::Instance();
    std::lock_guard lock(rt.BagLock());
    // Qualified with lib:: because the parameter named Bag hides the type.
    lib::Bag* bag = rt.FindBag(Bag);
    if (!bag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    if (bag->system) return Fail(pCompCode, pReason, MQRC_SYSTEM_BAG_NOT_ALTERABLE);
    std::size_t length =
        BufferLength == MQBL_NULL_TERMINATED ? std::strlen(pBuffer) : static_cast<std::size_t>(BufferLength);
    // With an explicit length the bytes are kept as given, trailing blanks and embedded NULs
    // included.
    bag->items.push_back(String(Selector, std::string(pBuffer ? pBuffer : "", length)));
    Ok(pCompCode, pReason);
}

void mqClearBag(MQHBAG Bag, PMQLONG pCompCode, PMQLONG pReason) {
    Runtime& rt = Runtime::Instance();
    std::lock_guard lock(rt.BagLock());
    lib::Bag* bag = rt.FindBag(Bag);
    if (!bag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    if (bag->system) return Fail(pCompCode, pReason, MQRC_SYSTEM_BAG_NOT_ALTERABLE);
    // The bag itself stays in place and can be filled again; mqExecute relies on the same call to
    // empty a response bag before reuse.
    rt.ClearBag(*bag);
    Ok(pCompCode, pReason);
}

void mqAddInquiry(MQHBAG Bag, MQLONG Selector, PMQLONG pCompCode, PMQLONG pReason) {
    Runtime& rt = Runtime::Instance();
    std::lock_guard lock(rt.BagLock());
    lib::Bag* bag = rt.FindBag(Bag);
    if (!bag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    if (bag->system) return Fail(pCompCode, pReason, MQRC_SYSTEM_BAG_NOT_ALTERABLE);
    // Only an administration bag builds commands that take an attribute list.
    if (!(bag->options & MQCBO_ADMIN_BAG)) return Fail(pCompCode, pReason, MQRC_BAG_WRONG_TYPE);
    // Kept apart from the items, so mqCountItems does not count inquiries and the mqInquire calls
    // do not find them. mqExecute reads them as the attributes asked for.
    bag->inquiries.push_back(Selector);
    Ok(pCompCode, pReason);
}

void mqAddInteger(MQHBAG Bag, MQLONG Selector, MQLONG ItemValue, PMQLONG pCompCode, PMQLONG pReason) {
    Runtime& rt = Runtime::Instance();
    std::lock_guard lock(rt.BagLock());
    lib::Bag* bag = rt.FindBag(Bag);
    if (!bag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    if (bag->system) return Fail(pCompCode, pReason, MQRC_SYSTEM_BAG_NOT_ALTERABLE);
    // Appends and never replaces. Adding the same selector twice makes a later lookup with
    // MQIND_NONE fail as not unique.
    bag->items.push_back(Integer(Selector, ItemValue));
    Ok(pCompCode, pReason);
}

// Runs in three steps: copy the request out of the admin bag, run the command under the
// connection's mutex, store the answer in the response bag. The bag lock and the connection's
// mutex are never held together here, so slow store work does not block other threads' bag calls
// and the two locks cannot deadlock in this function.
void mqExecute(MQHCONN Hconn, MQLONG Command, MQHBAG OptionsBag, MQHBAG AdminBag, MQHBAG ResponseBag,
               MQHOBJ AdminQ, MQHOBJ ResponseQ, PMQLONG pCompCode, PMQLONG pReason) {
    Runtime& rt = Runtime::Instance();
    auto connection = rt.FindConnection(Hconn);
    if (!connection) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);

    // Read what the command needs from the admin bag, then let the bags go while the store works.
    std::string channel;
    InstanceAttrs attrs;
    {
        std::lock_guard lock(rt.BagLock());
        if (OptionsBag != MQHB_NONE && !rt.FindBag(OptionsBag))
            return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
        lib::Bag* admin = rt.FindBag(AdminBag);
        // Checked before the command runs, although it is filled only later: starting a channel
        // has an effect, so a bad handle should be refused beforehand.
        lib::Bag* response = rt.FindBag(ResponseBag);
        if (!admin || !response) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
        if (!(admin->options & (MQCBO_ADMIN_BAG | MQCBO_COMMAND_BAG)))
            return Fail(pCompCode, pReason, MQRC_BAG_WRONG_TYPE);
        if (response->system) return Fail(pCompCode, pReason, MQRC_SYSTEM_BAG_NOT_ALTERABLE);
        const BagItem* name = nullptr;
        // MQIND_NONE demands exactly one channel name. A missing one is reported as a missing
        // parameter, while two names or a name of the wrong kind pass on FindItem's reason.
        MQLONG rc = FindItem(*admin, MQCACH_CHANNEL_NAME, MQIND_NONE, ItemKind::String, name);
        if (rc == MQRC_SELECTOR_NOT_PRESENT) return Fail(pCompCode, pReason, MQRC_PARAMETER_MISSING);
        if (rc != MQRC_NONE) return Fail(pCompCode, pReason, rc);
        // `name` points into the bag and must not be used once the lock is released, so the text
        // is copied out here.
        channel = FieldText(name->text.c_str(), name->text.size());
        attrs.selectors = admin->inquiries;
        for (const BagItem& item : admin->items)
            if (item.selector == MQIACH_CHANNEL_INSTANCE_ATTRS && item.kind == ItemKind::Integer)
                attrs.selectors.push_back(item.integer);
    }

    Answer answer;
    {
        std::lock_guard lock(connection->mutex);
        // The connection was found without its mutex, so another thread may have closed it before
        // this point.
        if (!connection->open) return Fail(pCompCode, pReason, MQRC_HCONN_ERROR);
        answer = Execute(*connection, Command, channel, attrs);
    }
    if (answer.reason != MQRC_NONE) return Fail(pCompCode, pReason, answer.reason);

    std::lock_guard lock(rt.BagLock());
    // Looked up afresh, because another thread may have deleted the bag while the lock was
    // released. In that case the command has already run, but its answer is dropped.
    lib::Bag* response = rt.FindBag(ResponseBag);
    if (!response) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    // Removes what an earlier command left, so that the nested bags counted afterwards belong to
    // this command alone.
    rt.ClearBag(*response);
    for (auto& items : answer.responses) {
        lib::Bag nested;
        // Makes the bag read-only for callers: the calls that add, clear or delete refuse it, as
        // does mqExecute when it is given as the response bag.
        nested.system = true;
        nested.items = std::move(items);
        MQHBAG handle = rt.AddBag(std::move(nested));
        // Bags live behind their own pointers, so `response` stays valid while others are added.
        BagItem item;
        // Each response gets the same selector. With three channels a caller counts 3 items under
        // MQHA_BAG_HANDLE and reads them with indexes 0 to 2; MQIND_NONE works only for a single
        // response.
        item.selector = MQHA_BAG_HANDLE;
        item.kind = ItemKind::Bag;
        item.bag = handle;
        response->items.push_back(item);
    }
    // Comes after the bag is filled, so that on this failure the caller can still read the
    // detailed reason from the nested bag.
    if (answer.failed) return Fail(pCompCode, pReason, MQRCCF_COMMAND_FAILED);
    Ok(pCompCode, pReason);
}

void mqCountItems(MQHBAG Bag, MQLONG Selector, PMQLONG pItemCount, PMQLONG pCompCode, PMQLONG pReason) {
    Runtime& rt = Runtime::Instance();
    std::lock_guard lock(rt.BagLock());
    lib::Bag* bag = rt.FindBag(Bag);
    if (!bag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    MQLONG count = 0;
    // The sign of the selector separates system items, below zero, from user items. A selector
    // that matches nothing gives a count of 0 and MQCC_OK, not an error.
    for (const BagItem& item : bag->items) {
        bool counts =
            Selector == MQSEL_ALL_SELECTORS || (Selector == MQSEL_ALL_USER_SELECTORS && item.selector >= 0) ||
            (Selector == MQSEL_ALL_SYSTEM_SELECTORS && item.selector < 0) || item.selector == Selector;
        if (counts) ++count;
    }
    if (pItemCount) *pItemCount = count;
    Ok(pCompCode, pReason);
}

void mqInquireBag(MQHBAG Bag, MQLONG Selector, MQLONG ItemIndex, PMQHBAG pItemValue, PMQLONG pCompCode,
                  PMQLONG pReason) {
    Runtime& rt = Runtime::Instance();
    std::lock_guard lock(rt.BagLock());
    lib::Bag* bag = rt.FindBag(Bag);
    if (!bag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    const BagItem* item = nullptr;
    if (MQLONG rc = FindItem(*bag, Selector, ItemIndex, ItemKind::Bag, item); rc != MQRC_NONE)
        return Fail(pCompCode, pReason, rc);
    // Gives out the handle only. The nested bag stays under the response bag, and the caller reads
    // it with the same inquire calls.
    if (pItemValue) *pItemValue = item->bag;
    Ok(pCompCode, pReason);
}

void mqInquireString(MQHBAG Bag, MQLONG Selector, MQLONG ItemIndex, MQLONG BufferLength, PMQCHAR pBuffer,
                     PMQLONG pStringLength, PMQLONG pCodedCharSetId, PMQLONG pCompCode, PMQLONG pReason) {
    if (BufferLength < 0) return Fail(pCompCode, pReason, MQRC_BUFFER_LENGTH_ERROR);
    if (!pBuffer && BufferLength > 0) return Fail(pCompCode, pReason, MQRC_BUFFER_ERROR);
    Runtime& rt = Runtime::Instance();
    std::lock_guard lock(rt.BagLock());
    lib::Bag* bag = rt.FindBag(Bag);
    if (!bag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    const BagItem* item = nullptr;
    if (MQLONG rc = FindItem(*bag, Selector, ItemIndex, ItemKind::String, item); rc != MQRC_NONE)
        return Fail(pCompCode, pReason, rc);
    // Blank-padded to the buffer, never NUL-terminated, as MQ documents it.
    std::size_t width = static_cast<std::size_t>(BufferLength);
    // A 20-character name read into a 12-byte buffer copies 12 characters, reports a length of 20
    // and ends with MQRC_STRING_TRUNCATED.
    std::size_t copied = std::min(item->text.size(), width);
    // A null buffer with length 0 is allowed and must not reach memset or memcpy.
    if (width > 0) {
        std::memset(pBuffer, ' ', width);
        std::memcpy(pBuffer, item->text.data(), copied);
    }
    // The full length, set even when the text is cut. A call with BufferLength 0 thus learns the
    // size needed, though it fails as truncated unless the string is empty.
    if (pStringLength) *pStringLength = static_cast<MQLONG>(item->text.size());
    if (pCodedCharSetId) *pCodedCharSetId = 0;  // MQCCSI_DEFAULT: the queue manager's own
    if (copied < item->text.size()) return Fail(pCompCode, pReason, MQRC_STRING_TRUNCATED);
    Ok(pCompCode, pReason);
}

void mqInquireInteger(MQHBAG Bag, MQLONG Selector, MQLONG ItemIndex, PMQLONG pItemValue, PMQLONG pCompCode,
                      PMQLONG pReason) {
    Runtime& rt = Runtime::Instance();
    std::lock_guard lock(rt.BagLock());
    lib::Bag* bag = rt.FindBag(Bag);
    if (!bag) return Fail(pCompCode, pReason, MQRC_HBAG_ERROR);
    const BagItem* item = nullptr;
    if (MQLONG rc = FindItem(*bag, Selector, ItemIndex, ItemKind::Integer, item); rc != MQRC_NONE)
        return Fail(pCompCode, pReason, rc);
    // Written only on success, so after a failed lookup the caller's variable keeps its old value.
    if (pItemValue) *pItemValue = item->integer;
    Ok(pCompCode, pReason);
}

}  // extern "C"
