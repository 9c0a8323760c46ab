#pragma once
// An MQ entry-point table over an in-memory queue manager, for tests of the monitor's logic: channel
// states are set by the test, failures can be injected at each call, and every call is recorded.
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

struct State {
    bool queueManagerUp = true;
    int connectFailures = 0;  // MQCONN fails this many times before it succeeds
    bool commandServer = true;
    std::map<std::string, Channel> channels;
    Fail fail = Fail::None;

    // what was called
    int connects = 0;
    int disconnects = 0;
    std::vector<std::string> connectNames;
    std::vector<std::string> inquired;
    std::vector<std::string> started;
};

class FakeMq {
  public:
    FakeMq();  // becomes the queue manager the entry points talk to
    ~FakeMq();
    // Entry points bound to this fake.
    mqcontrol::MqEntryPoints EntryPoints() const;

    // Changes or reads the state under the fake's lock (the monitor thread calls in concurrently).
    template <typename F>
    auto With(F&& f) {
        std::lock_guard<std::mutex> g(lock);
        return f(state);
    }
    // Bags created and not deleted yet.
    std::size_t LiveBags();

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

// Names padded with blanks to their field, as MQ answers them.
std::string Padded(std::string text, std::size_t width);

}  // namespace fakemq
