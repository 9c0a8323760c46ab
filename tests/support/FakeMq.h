#pragma once
// An MQ entry-point table over an in-memory queue manager, for the tests of the monitor, the admin
// calls and the transport: queue managers and their queues, channel states and failures are set by
// the test, and every call is recorded. The entry points are plain C functions, hence one current
// fake: the one made last, until it goes. Its entry points take the fake's lock, as the monitor
// thread calls in while a test changes the state through With.
#include <algorithm>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "mqcontrol/MqLibrary.h"

namespace fakemq {

struct Channel {
    MQLONG status = MQCHS_RUNNING;
    std::string lastTime, lastDate;  // as MQ gives them; blanks when no message went yet
    std::string startTime, startDate;
};

// Where a call can be made to fail.
enum class Fail {
    None,
    CreateAdminBag,
    CreateResponseBag,
    AddString,
    CountItems,
    InquireBag,
    InquireName,
    InquireStatus,
    StartChannel,
    Disconnect,
};

struct QueueManager {
    bool running = true;
    std::map<std::string, std::deque<std::string>> queues;
};

struct Object {
    std::string qmgr, queue;
};

struct State {
    // With no queue manager named here, any name connects to the one queue manager (while
    // queueManagerUp); with some, only theirs do (while they run), others fail as unknown.
    std::map<std::string, QueueManager> qmgrs;
    bool queueManagerUp = true;
    int connectFailures = 0;  // MQCONN fails this many times before it succeeds
    bool commandServer = true;
    std::map<std::string, Channel> channels;
    Fail fail = Fail::None;
    MQLONG failPutReason = 0;  // non-zero: MQPUT fails with this reason
    MQLONG backoutCount = 0;   // what every get reports in MQMD BackoutCount

    std::map<MQHCONN, std::string> connections;  // open connection -> queue manager
    std::map<MQHOBJ, Object> objects;            // open queue
    MQLONG nextHandle = 100;

    // what was called
    int connects = 0;
    int disconnects = 0;
    std::vector<std::string> connectNames;
    std::vector<std::string> inquired;
    std::vector<std::string> started;
    MQLONG lastPersistence = -1;
    MQLONG lastGetOptions = -1;
    int puts = 0, gets = 0;
    int commits = 0, backouts = 0;  // the fake keeps no unit of work: a get takes its message at once
};

class FakeMq;
inline FakeMq* g_fake = nullptr;

class FakeMq {
  public:
    FakeMq() { g_fake = this; }  // becomes the queue manager the entry points talk to
    ~FakeMq() {
        if (g_fake == this) g_fake = nullptr;
    }
    FakeMq(const FakeMq&) = delete;
    FakeMq& operator=(const FakeMq&) = delete;

    // Entry points bound to the current fake.
    mqcontrol::MqEntryPoints EntryPoints() const;

    // Changes or reads the state under the fake's lock (the monitor thread calls in concurrently).
    template <typename F>
    auto With(F&& f) {
        std::lock_guard<std::mutex> g(lock);
        return f(state);
    }
    // Bags created and not deleted yet.
    std::size_t LiveBags() {
        std::lock_guard<std::mutex> g(lock);
        return bags.size();
    }

    std::mutex lock;
    State state;
    std::function<void()> beforeConnect;  // runs at the start of every MQCONN, outside the lock

    struct Bag {
        bool system = false;  // made by MQ inside a response; deleted with it
        std::map<MQLONG, std::string> strings;
        std::map<MQLONG, MQLONG> integers;
        std::vector<MQHBAG> nested;
        std::set<MQLONG> inquiries;  // mqAddInquiry: without them MQ answers only a channel's summary
    };
    std::map<MQHBAG, Bag> bags;
    MQHBAG nextBag = 100;
};

// The current fake's state, for tests that run on one thread and need no lock.
inline State& Current() {
    return g_fake->state;
}

// Names padded with blanks to their field, as MQ answers them.
inline std::string Padded(std::string text, std::size_t width) {
    if (text.size() < width) text.append(width - text.size(), ' ');
    return text;
}

namespace detail {

inline void Set(PMQLONG cc, PMQLONG rc, MQLONG c, MQLONG r) {
    *cc = c;
    *rc = r;
}

// A name as MQ passes it: up to its field's length, blank-padded.
inline std::string Name(const char* p, std::size_t max) {
    std::string s(p, strnlen(p, max));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

inline void Conn(PMQCHAR name, PMQHCONN hconn, PMQLONG cc, PMQLONG rc) {
    if (g_fake->beforeConnect) g_fake->beforeConnect();
    std::lock_guard<std::mutex> g(g_fake->lock);
    State& s = g_fake->state;
    ++s.connects;
    s.connectNames.emplace_back(name, strnlen(name, MQ_Q_MGR_NAME_LENGTH));
    std::string qmgr = Name(name, MQ_Q_MGR_NAME_LENGTH);
    MQLONG reason = MQRC_NONE;
    if (!s.qmgrs.empty()) {
        auto it = s.qmgrs.find(qmgr);
        if (it == s.qmgrs.end())
            reason = MQRC_Q_MGR_NAME_ERROR;
        else if (!it->second.running)
            reason = MQRC_Q_MGR_NOT_AVAILABLE;
    }
    if (reason == MQRC_NONE && (!s.queueManagerUp || s.connectFailures > 0)) {
        if (s.connectFailures > 0) --s.connectFailures;
        reason = MQRC_Q_MGR_NOT_AVAILABLE;
    }
    if (reason != MQRC_NONE) {
        *hconn = MQHC_UNUSABLE_HCONN;
        return Set(cc, rc, MQCC_FAILED, reason);
    }
    *hconn = s.nextHandle++;
    s.connections[*hconn] = qmgr;
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void Disc(PMQHCONN hconn, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    State& s = g_fake->state;
    ++s.disconnects;
    bool known = s.connections.erase(*hconn) > 0;
    *hconn = MQHC_UNUSABLE_HCONN;
    if (s.fail == Fail::Disconnect) return Set(cc, rc, MQCC_FAILED, MQRC_CONNECTION_BROKEN);
    if (!known) return Set(cc, rc, MQCC_FAILED, MQRC_HCONN_ERROR);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void Open(MQHCONN h, PMQVOID od, MQLONG, PMQHOBJ obj, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    State& s = g_fake->state;
    auto c = s.connections.find(h);
    if (c == s.connections.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HCONN_ERROR);
    std::string queue = Name(static_cast<MQOD*>(od)->ObjectName, MQ_Q_NAME_LENGTH);
    auto qm = s.qmgrs.find(c->second);
    if (qm == s.qmgrs.end() || !qm->second.queues.count(queue))
        return Set(cc, rc, MQCC_FAILED, MQRC_UNKNOWN_OBJECT_NAME);
    *obj = s.nextHandle++;
    s.objects[*obj] = {c->second, queue};
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void Close(MQHCONN, PMQHOBJ obj, MQLONG, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    bool known = g_fake->state.objects.erase(*obj) > 0;
    *obj = 0;
    Set(cc, rc, known ? MQCC_OK : MQCC_FAILED, known ? MQRC_NONE : MQRC_HOBJ_ERROR);
}

inline void Put(MQHCONN, MQHOBJ obj, PMQVOID md, PMQVOID, MQLONG len, PMQVOID buf, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    State& s = g_fake->state;
    auto o = s.objects.find(obj);
    if (o == s.objects.end() || s.failPutReason)
        return Set(cc, rc, MQCC_FAILED, s.failPutReason ? s.failPutReason : MQRC_HOBJ_ERROR);
    s.lastPersistence = static_cast<MQMD*>(md)->Persistence;
    s.qmgrs[o->second.qmgr].queues[o->second.queue].emplace_back(static_cast<const char*>(buf), len);
    ++s.puts;
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void Get(MQHCONN, MQHOBJ obj, PMQVOID md, PMQVOID gmo, MQLONG len, PMQVOID buf, PMQLONG dataLen,
                PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    State& s = g_fake->state;
    auto o = s.objects.find(obj);
    if (o == s.objects.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HOBJ_ERROR);
    s.lastGetOptions = static_cast<MQGMO*>(gmo)->Options;
    auto& q = s.qmgrs[o->second.qmgr].queues[o->second.queue];
    if (q.empty()) return Set(cc, rc, MQCC_FAILED, MQRC_NO_MSG_AVAILABLE);
    *dataLen = static_cast<MQLONG>(q.front().size());
    // as MQ does without MQGMO_ACCEPT_TRUNCATED_MSG: the message stays
    if (*dataLen > len) return Set(cc, rc, MQCC_WARNING, MQRC_TRUNCATED_MSG_FAILED);
    std::memcpy(buf, q.front().data(), q.front().size());
    static_cast<MQMD*>(md)->BackoutCount = s.backoutCount;
    q.pop_front();
    ++s.gets;
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void Cmit(MQHCONN h, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    bool known = g_fake->state.connections.count(h) > 0;
    g_fake->state.commits += known;
    Set(cc, rc, known ? MQCC_OK : MQCC_FAILED, known ? MQRC_NONE : MQRC_HCONN_ERROR);
}

inline void Back(MQHCONN h, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    bool known = g_fake->state.connections.count(h) > 0;
    g_fake->state.backouts += known;
    Set(cc, rc, known ? MQCC_OK : MQCC_FAILED, known ? MQRC_NONE : MQRC_HCONN_ERROR);
}

// Called with the lock held.
inline MQHBAG NewBag(bool system) {
    MQHBAG h = g_fake->nextBag++;
    g_fake->bags[h].system = system;
    return h;
}

inline void CreateBag(MQLONG, PMQHBAG bag, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    Fail f = g_fake->state.fail;
    // the first bag of a command is the admin bag, the second the response bag
    std::size_t own = std::count_if(g_fake->bags.begin(), g_fake->bags.end(),
                                    [](const auto& b) { return !b.second.system; });
    if ((f == Fail::CreateAdminBag && own % 2 == 0) || (f == Fail::CreateResponseBag && own % 2 == 1)) {
        *bag = MQHB_UNUSABLE_HBAG;
        return Set(cc, rc, MQCC_FAILED, MQRC_STORAGE_NOT_AVAILABLE);
    }
    *bag = NewBag(false);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void DeleteBag(PMQHBAG bag, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    auto it = g_fake->bags.find(*bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    if (it->second.system) return Set(cc, rc, MQCC_FAILED, MQRC_SYSTEM_BAG_NOT_DELETABLE);
    for (MQHBAG n : it->second.nested) g_fake->bags.erase(n);
    g_fake->bags.erase(it);
    *bag = MQHB_UNUSABLE_HBAG;
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void AddString(MQHBAG bag, MQLONG selector, MQLONG length, PMQCHAR text, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    if (g_fake->state.fail == Fail::AddString) return Set(cc, rc, MQCC_FAILED, MQRC_STORAGE_NOT_AVAILABLE);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    it->second.strings[selector] =
        length == MQBL_NULL_TERMINATED ? std::string(text) : std::string(text, length);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void AddInteger(MQHBAG bag, MQLONG selector, MQLONG value, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    it->second.integers[selector] = value;
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void AddInquiry(MQHBAG bag, MQLONG selector, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    it->second.inquiries.insert(selector);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void Execute(MQHCONN, MQLONG command, MQHBAG, MQHBAG adminBag, MQHBAG responseBag, MQHOBJ, MQHOBJ,
                    PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    State& s = g_fake->state;
    auto admin = g_fake->bags.find(adminBag);
    auto response = g_fake->bags.find(responseBag);
    if (admin == g_fake->bags.end() || response == g_fake->bags.end())
        return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    if (!s.commandServer) return Set(cc, rc, MQCC_FAILED, MQRC_CMD_SERVER_NOT_AVAILABLE);
    std::string name = admin->second.strings[MQCACH_CHANNEL_NAME];
    auto channel = s.channels.find(name);
    if (command == MQCMD_START_CHANNEL) {
        s.started.push_back(name);
        if (s.fail == Fail::StartChannel || channel == s.channels.end())
            return Set(cc, rc, MQCC_FAILED, MQRCCF_CHANNEL_NOT_FOUND);
        return Set(cc, rc, MQCC_OK, MQRC_NONE);
    }
    s.inquired.push_back(name);
    MQHBAG result = NewBag(true);
    g_fake->bags[responseBag].nested.push_back(result);
    FakeMq::Bag& r = g_fake->bags[result];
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
    auto add = [&](MQLONG selector, const std::string& text, std::size_t width) {
        if (asked.count(selector)) r.strings[selector] = Padded(text, width);
    };
    add(MQCACH_LAST_MSG_TIME, c.lastTime, 8);
    add(MQCACH_LAST_MSG_DATE, c.lastDate, 10);
    add(MQCACH_CHANNEL_START_TIME, c.startTime, 8);
    add(MQCACH_CHANNEL_START_DATE, c.startDate, 10);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void CountItems(MQHBAG bag, MQLONG selector, PMQLONG count, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    if (g_fake->state.fail == Fail::CountItems) return Set(cc, rc, MQCC_FAILED, MQRC_SELECTOR_NOT_PRESENT);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end() || selector != MQHA_BAG_HANDLE)
        return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    *count = static_cast<MQLONG>(it->second.nested.size());
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void InquireBag(MQHBAG bag, MQLONG selector, MQLONG index, PMQHBAG item, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    if (g_fake->state.fail == Fail::InquireBag) return Set(cc, rc, MQCC_FAILED, MQRC_INDEX_NOT_PRESENT);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end() || selector != MQHA_BAG_HANDLE)
        return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    if (index < 0 || index >= static_cast<MQLONG>(it->second.nested.size()))
        return Set(cc, rc, MQCC_FAILED, MQRC_INDEX_NOT_PRESENT);
    *item = it->second.nested[static_cast<std::size_t>(index)];
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void InquireString(MQHBAG bag, MQLONG selector, MQLONG, MQLONG length, PMQCHAR buffer,
                          PMQLONG textLength, PMQLONG ccsid, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    if (g_fake->state.fail == Fail::InquireName && selector == MQCACH_CHANNEL_NAME)
        return Set(cc, rc, MQCC_FAILED, MQRC_SELECTOR_NOT_PRESENT);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    auto s = it->second.strings.find(selector);
    if (s == it->second.strings.end()) return Set(cc, rc, MQCC_FAILED, MQRC_SELECTOR_NOT_PRESENT);
    const std::string& text = s->second;
    std::memcpy(buffer, text.data(), std::min<std::size_t>(text.size(), static_cast<std::size_t>(length)));
    if (textLength) *textLength = static_cast<MQLONG>(text.size());
    if (ccsid) *ccsid = 1208;
    if (text.size() > static_cast<std::size_t>(length))
        return Set(cc, rc, MQCC_WARNING, MQRC_STRING_TRUNCATED);
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

inline void InquireInteger(MQHBAG bag, MQLONG selector, MQLONG, PMQLONG value, PMQLONG cc, PMQLONG rc) {
    std::lock_guard<std::mutex> g(g_fake->lock);
    if (g_fake->state.fail == Fail::InquireStatus) return Set(cc, rc, MQCC_FAILED, MQRC_SELECTOR_NOT_PRESENT);
    auto it = g_fake->bags.find(bag);
    if (it == g_fake->bags.end()) return Set(cc, rc, MQCC_FAILED, MQRC_HBAG_ERROR);
    auto v = it->second.integers.find(selector);
    if (v == it->second.integers.end()) return Set(cc, rc, MQCC_FAILED, MQRC_SELECTOR_NOT_PRESENT);
    *value = v->second;
    Set(cc, rc, MQCC_OK, MQRC_NONE);
}

}  // namespace detail

inline mqcontrol::MqEntryPoints FakeMq::EntryPoints() const {
    mqcontrol::MqEntryPoints api;
    api.MQCONN = &detail::Conn;
    api.MQDISC = &detail::Disc;
    api.MQOPEN = &detail::Open;
    api.MQCLOSE = &detail::Close;
    api.MQPUT = &detail::Put;
    api.MQGET = &detail::Get;
    api.MQCMIT = &detail::Cmit;
    api.MQBACK = &detail::Back;
    api.mqCreateBag = &detail::CreateBag;
    api.mqAddString = &detail::AddString;
    api.mqAddInteger = &detail::AddInteger;
    api.mqAddInquiry = &detail::AddInquiry;
    api.mqExecute = &detail::Execute;
    api.mqCountItems = &detail::CountItems;
    api.mqInquireBag = &detail::InquireBag;
    api.mqInquireString = &detail::InquireString;
    api.mqInquireInteger = &detail::InquireInteger;
    api.mqDeleteBag = &detail::DeleteBag;
    return api;
}

}  // namespace fakemq
