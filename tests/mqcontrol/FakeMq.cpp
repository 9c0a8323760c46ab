/*
 * Stands in for the MQ client: plain functions answer from a State that tests edit and inspect.
 * For a command the caller creates an admin and a response bag, fills the first and calls Execute,
 * which nests a result bag in the second when asked for a status. CountItems, InquireBag,
 * InquireString and InquireInteger then read that result, and deleting the response bag removes it
 * too. One mutex guards state and bags, and the fail setting picks a step that is to fail.
 */
#include "FakeMq.h"

#include <algorithm>
#include <cstring>

namespace fakemq {
namespace {

// The MQ entry points are plain function pointers and cannot carry an object, so they reach the
// fake through this. Only one fake can serve at a time, and the functions may be called only while
// it lives.
FakeMq* g_fake = nullptr;

void Set(PMQLONG cc, PMQLONG rc, MQLONG c, MQLONG r) {
    *cc = c;
    *rc = r;
}

void Conn(PMQCHAR name, PMQHCONN hconn, PMQLONG cc, PMQLONG rc) {
    // The hook runs before the lock is taken, so a test can hold a connect here while other
    // threads still use the fake.
    if (g_fake->beforeConnect) g_fake->beforeConnect();
    std::lock_guard<std::mutex> g(g_fake->lock);
    State& s = g_fake->state;
    // Refused attempts count too, so a test can compare connects with disconnects.
    ++s.connects;
    // The name field may fill its whole width without a terminator, hence the bounded length.
    s.connectNames.emplace_back(name, strnlen(name, MQ_Q_MGR_NAME_LENGTH));
    if (!s.queueManagerUp || s.connectFailures > 0) {
        // With connectFailures at 2 and the queue manager up, the next two attempts fail and the
        // third succeeds.
        if (s.connectFailures > 0) --s.connectFailures;
        *hconn = -1;
        return Set(cc, rc, MQCC_FAILED, MQRC_Q_MGR_NOT_AVAILABLE);
    }
    *hconn = 7;
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

void Disc(PMQHCONN hconn, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    // The call is counted and the handle cleared even when the disconnect is set to fail.
    ++g_fake->state.disconnects;
    *hconn = -1;
    if (g_fake->state.fail == Fail::Disconnect) return Set(cc, rc, MQCC_FAILED, MQRC_CONNECTION_BROKEN);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

// Opening a queue fails whatever the arguments, and so do close, put and get below; the fake
// models only connections and administration commands.
void Open(MQHCONN, PMQVOID, MQLONG, PMQHOBJ, PMQLONG cc, PMQLONG rc) {
    Set(cc, rc, MQCC_FAILED, MQRC_RESOURCE_PROBLEM);
}
void Close(MQHCONN, PMQHOBJ, MQLONG, PMQLONG cc, PMQLONG rc) {
    Set(cc, rc, MQCC_FAILED, MQRC_HOBJ_ERROR);
}
void Put(MQHCONN, MQHOBJ, PMQVOID, PMQVOID, MQLONG, PMQVOID, PMQLONG cc, PMQLONG rc) {
    Set(cc, rc, MQCC_FAILED, MQRC_HOBJ_ERROR);
}
void Get(MQHCONN, MQHOBJ, PMQVOID, PMQVOID, MQLONG, PMQVOID, PMQLONG, PMQLONG cc, PMQLONG rc) {
    Set(cc, rc, MQCC_FAILED, MQRC_HOBJ_ERROR);
}

// The caller must hold the lock; taking it here again would deadlock, as std::mutex is not
// recursive. A system bag is one that Execute made as a result, and callers cannot delete it.
MQHBAG NewBag(bool system) {
    MQHBAG h = g_fake->nextBag++;
    g_fake->bags[h].system = system;
    return h;
}

void CreateBag(MQLONG options, PMQHBAG bag, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    Fail f = g_fake->state.fail;
    // the first bag of a command is the admin bag, the second the response bag
    std::size_t own = std::count_if(g_fake->bags.begin(), g_fake->bags.end(),
                                    [](const auto& b) { return !b.second.system; });
    // The choice rests on the number of live bags that are not system bags: with 0 the next one is
    // the admin bag, with 1 the response bag. A bag left undeleted shifts this for the commands
    // after it.
    if ((f == Fail::CreateAdminBag && own % 2 == 0) || (f == Fail::CreateResponseBag && own % 2 == 1)) {
        *bag = MQHB_UNUSABLE_HBAG;
        return Set(cc, rc, MQCC_FAILED, MQRC_STORAGE_NOT_AVAILABLE);
    }
    *bag = NewBag(false);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

void DeleteBag(PMQHBAG bag, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    auto it = g_fake->bags.find(*bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    // A result bag belongs to its response bag and goes only with it, in the loop below.
    if (it->second.system) return Set(cc, rc, MQCC_FAILED, MQRC_SYSTEM_BAG_NOT_DELETABLE);
    for (MQHBAG n : it->second.nested) g_fake->bags.erase(n);
    g_fake->bags.erase(it);
    *bag = MQHB_UNUSABLE_HBAG;
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

void AddString(MQHBAG bag, MQLONG selector, MQLONG length, PMQCHAR text, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    if (g_fake->state.fail == Fail::AddString) return Set(cc, rc, MQCC_FAILED, MQRC_STORAGE_NOT_AVAILABLE);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    // A second string for the same selector replaces the first. With MQBL_NULL_TERMINATED the text
    // is read up to its terminator, otherwise exactly the given length is taken.
    it->second.strings[selector] =
        length == MQBL_NULL_TERMINATED ? std::string(text) : std::string(text, length);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

void AddInteger(MQHBAG bag, MQLONG selector, MQLONG value, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    it->second.integers[selector] = value;
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

void AddInquiry(MQHBAG bag, MQLONG selector, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    // Execute looks this set up to decide which times and dates to return.
    it->second.inquiries.insert(selector);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

void Execute(MQHCONN, MQLONG command, MQHBAG, MQHBAG adminBag, MQHBAG responseBag, MQHOBJ, MQHOBJ, PMQLONG cc,
             PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    State& s = g_fake->state;
    auto admin = g_fake->bags.find(adminBag);
    auto response = g_fake->bags.find(responseBag);
    if (admin == g_fake->bags.end() || response == g_fake->bags.end())
        return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    // This comes before the channel is looked at, so without a command server neither a start nor
    // an inquiry is recorded.
    if (!s.commandServer) return Set(cc, rc, MQCC_FAILED, MQRC_CMD_SERVER_NOT_AVAILABLE);
    std::string name = admin->second.strings[MQCACH_CHANNEL_NAME];
    auto channel = s.channels.find(name);
    if (command == MQCMD_START_CHANNEL) {
        // Recorded before the outcome is known, so tests see failed starts as well.
        s.started.push_back(name);
        if (s.fail == Fail::StartChannel || channel == s.channels.end())
            return Set(cc, rc, MQCC_FAILED, MQRCCF_CHANNEL_NOT_FOUND);
        return Set(cc, rc, MQCC_OK, MQRC_NONE);
    }
    // Whatever is not a start is answered as a status inquiry.
    s.inquired.push_back(name);
    MQHBAG result = NewBag(true);
    g_fake->bags[responseBag].nested.push_back(result);
    FakeMq::Bag& r = g_fake->bags[result];
    // An inactive channel is treated like an unknown one. The call fails, yet the response bag
    // still holds one result, whose reason tells a caller that only the status is missing.
    if (channel == s.channels.end() || channel->second.status == MQCHS_INACTIVE) {
        // MQ answers a channel without status with an error response in place of a status
        r.integers[MQIASY_COMP_CODE] = MQCC_FAILED;
        r.integers[MQIASY_REASON] = MQRCCF_CHL_STATUS_NOT_FOUND;
        return Set(cc, rc, MQCC_FAILED, MQRCCF_COMMAND_FAILED);
    }
    const Channel& c = channel->second;
    r.strings[MQCACH_CHANNEL_NAME] = Padded(name, MQ_CHANNEL_NAME_LENGTH);
    r.integers[MQIACH_CHANNEL_STATUS] = c.status;
    const std::set<MQLONG>& asked = admin->second.inquiries;
    // Times and dates are returned only if the admin bag asked for them, whereas name and status
    // are always there. An empty time is still present, as 8 blanks.
    auto add = [&](MQLONG selector, const std::string& text, std::size_t width) {
        if (asked.count(selector)) r.strings[selector] = Padded(text, width);
    };
    add(MQCACH_LAST_MSG_TIME, c.lastTime, 8);
    add(MQCACH_LAST_MSG_DATE, c.lastDate, 10);
    add(MQCACH_CHANNEL_START_TIME, c.startTime, 8);
    add(MQCACH_CHANNEL_START_DATE, c.startDate, 10);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

void CountItems(MQHBAG bag, MQLONG selector, PMQLONG count, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    if (g_fake->state.fail == Fail::CountItems) return Set(cc, rc, MQCC_FAILED, MQRC_SELECTOR_NOT_PRESENT);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end() || selector != MQHA_BAG_HANDLE)
        return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    *count = static_cast<MQLONG>(it->second.nested.size());
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

void InquireBag(MQHBAG bag, MQLONG selector, MQLONG index, PMQHBAG item, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    if (g_fake->state.fail == Fail::InquireBag) return Set(cc, rc, MQCC_FAILED, MQRC_INDEX_NOT_PRESENT);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end() || selector != MQHA_BAG_HANDLE)
        return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    // The index counts from 0, so with one result only 0 is valid.
    if (index < 0 || index >= static_cast<MQLONG>(it->second.nested.size()))
        return Set(cc, rc, MQCC_FAILED, MQRC_INDEX_NOT_PRESENT);
    *item = it->second.nested[static_cast<std::size_t>(index)];
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

void InquireString(MQHBAG bag, MQLONG selector, MQLONG, MQLONG length, PMQCHAR buffer, PMQLONG textLength,
                   PMQLONG ccsid, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    // Only the channel name is made to fail; the times and dates can still be read.
    if (g_fake->state.fail == Fail::InquireName && selector == MQCACH_CHANNEL_NAME)
        return Set(cc, rc, MQCC_FAILED, MQRC_SELECTOR_NOT_PRESENT);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    auto s = it->second.strings.find(selector);
    if (s == it->second.strings.end()) return Set(cc, rc, MQCC_FAILED, MQRC_SELECTOR_NOT_PRESENT);
    const std::string& text = s->second;
    // Copies no more than fits and adds no terminator. The full length is reported even so: 10
    // characters into a buffer of 8 give 8 copied, a length of 10 and a truncation warning.
    std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), static_cast<std::size_t>(length)));
    if (textLength) *textLength = static_cast<MQLONG>(text.size());
    if (ccsid) *ccsid = 1208;
    if (text.size() > static_cast<std::size_t>(length))
        return Set(cc, rc, MQCC_WARNING, MQRC_STRING_TRUNCATED);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

void InquireInteger(MQHBAG bag, MQLONG selector, MQLONG, PMQLONG value, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    // Despite its name this setting fails every integer read, including the reason in an error
    // response.
    if (g_fake->state.fail == Fail::InquireStatus) return Set(cc, rc, MQCC_FAILED, MQRC_SELECTOR_NOT_PRESENT);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    auto v = it->second.integers.find(selector);
    if (v == it->second.integers.end()) return Set(cc, rc, MQCC_FAILED, MQRC_SELECTOR_NOT_PRESENT);
    *value = v->second;
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

}  // namespace

// Text that is already wider is returned whole, not cut.
std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

FakeMq::FakeMq() {
    g_fake = this;
}
FakeMq::~FakeMq() {
    g_fake = nullptr;
}

// Result bags are included, so 0 means that the response bags holding them are gone as well.
std::size_t FakeMq::LiveBags() {
    std::lock_guard<std::mutex> g(lock);
    return bags.size();
}

// The table holds nothing of this object; the functions find the current fake when they are
// called.
mqcontrol::MqEntryPoints FakeMq::EntryPoints() const {
    mqcontrol::MqEntryPoints api;
    api.MQCONN = &Conn;
    api.MQDISC = &Disc;
    api.MQOPEN = &Open;
    api.MQCLOSE = &Close;
    api.MQPUT = &Put;
    api.MQGET = &Get;
    api.mqCreateBag = &CreateBag;
    api.mqAddString = &AddString;
    api.mqAddInteger = &AddInteger;
    api.mqAddInquiry = &AddInquiry;
    api.mqExecute = &Execute;
    api.mqCountItems = &CountItems;
    api.mqInquireBag = &InquireBag;
    api.mqInquireString = &InquireString;
    api.mqInquireInteger = &InquireInteger;
    api.mqDeleteBag = &DeleteBag;
    return api;
}

}  // namespace fakemq
