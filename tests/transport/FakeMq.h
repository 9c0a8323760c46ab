/*
 * Keeps queue managers, their queues and the open handles in memory and answers MQ calls from them
 * with MQ's own completion and reason codes. Conn turns a queue manager name into a connection
 * handle, Open turns that handle and a queue name into an object handle, and Put and Get find
 * their queue through the object handle. The functions share the one State that Current returns,
 * which a test can also edit to create queues, inject a failure or read counters. Reset replaces
 * that State, so queues must be added after it.
 */
#pragma once
// An in-memory queue manager behind the MQ entry points the transport calls, so its tests see every
// connect, open, put and get. The entry points are plain C functions, hence one current instance.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <string>

#include "mqcontrol/MqLibrary.h"

namespace fakemq {

struct QueueManager {
    bool running = true;
    std::map<std::string, std::deque<std::string>> queues;
};

struct Object {
    std::string qmgr, queue;
};

struct State {
    std::map<std::string, QueueManager> qmgrs;
    std::map<MQHCONN, std::string> connections;  // open connection -> queue manager
    std::map<MQHOBJ, Object> objects;            // open queue
    // One counter numbers connections and queues alike, so a handle of one kind never passes for
    // the other: after Reset the first connection gets 100 and a queue opened next gets 101.
    MQLONG nextHandle = 100;
    MQLONG failPutReason = 0;  // non-zero: MQPUT fails with this reason
    MQLONG lastPersistence = -1;
    MQLONG lastGetOptions = -1;
    MQLONG backoutCount = 0;  // what every get reports in MQMD BackoutCount
    int puts = 0, gets = 0;
    int commits = 0, backouts = 0;  // the fake keeps no unit of work: a get takes its message at once
};

inline State& Current() {
    static State state;
    return state;
}

inline std::string Name(const char* p, std::size_t max) {
    // MQ names are fixed-width fields, padded with blanks and without a terminator when full.
    // strnlen stops at the field's end, and the trim lets "QM" followed by 46 blanks match the key
    // "QM".
    std::string s(p, strnlen(p, max));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

inline void Conn(PMQCHAR name, PMQHCONN h, PMQLONG cc, PMQLONG rc) {
    State& s = Current();
    auto it = s.qmgrs.find(Name(name, MQ_Q_MGR_NAME_LENGTH));
    if (it == s.qmgrs.end()) {
        *cc = MQCC_FAILED, *rc = MQRC_Q_MGR_NAME_ERROR;
        return;
    }
    // Checked at connect alone: clearing running refuses new connections but leaves handles
    // already given out working.
    if (!it->second.running) {
        *cc = MQCC_FAILED, *rc = MQRC_Q_MGR_NOT_AVAILABLE;
        return;
    }
    *h = s.nextHandle++;
    s.connections[*h] = it->first;
    *cc = MQCC_OK, *rc = MQRC_NONE;
}

inline void Disc(PMQHCONN h, PMQLONG cc, PMQLONG rc) {
    bool known = Current().connections.erase(*h) > 0;
    *h = 0;
    *cc = known ? MQCC_OK : MQCC_FAILED, *rc = known ? MQRC_NONE : MQRC_HCONN_ERROR;
}

inline void Open(MQHCONN h, PMQVOID od, MQLONG, PMQHOBJ obj, PMQLONG cc, PMQLONG rc) {
    State& s = Current();
    auto c = s.connections.find(h);
    if (c == s.connections.end()) {
        *cc = MQCC_FAILED, *rc = MQRC_HCONN_ERROR;
        return;
    }
    std::string queue = Name(static_cast<MQOD*>(od)->ObjectName, MQ_Q_NAME_LENGTH);
    // count looks without inserting; operator[] on the queues would create the unknown queue and
    // let the open succeed.
    if (!s.qmgrs[c->second].queues.count(queue)) {
        *cc = MQCC_FAILED, *rc = MQRC_UNKNOWN_OBJECT_NAME;
        return;
    }
    *obj = s.nextHandle++;
    s.objects[*obj] = {c->second, queue};
    *cc = MQCC_OK, *rc = MQRC_NONE;
}

inline void Close(MQHCONN, PMQHOBJ obj, MQLONG, PMQLONG cc, PMQLONG rc) {
    bool known = Current().objects.erase(*obj) > 0;
    *obj = 0;
    *cc = known ? MQCC_OK : MQCC_FAILED, *rc = known ? MQRC_NONE : MQRC_HOBJ_ERROR;
}

inline void Put(MQHCONN, MQHOBJ obj, PMQVOID md, PMQVOID, MQLONG len, PMQVOID buf, PMQLONG cc, PMQLONG rc) {
    State& s = Current();
    auto o = s.objects.find(obj);
    // An injected reason wins over a bad handle; either way the queue, puts and lastPersistence
    // stay as they were.
    if (o == s.objects.end() || s.failPutReason) {
        *cc = MQCC_FAILED, *rc = s.failPutReason ? s.failPutReason : MQRC_HOBJ_ERROR;
        return;
    }
    s.lastPersistence = static_cast<MQMD*>(md)->Persistence;
    s.qmgrs[o->second.qmgr].queues[o->second.queue].emplace_back(static_cast<const char*>(buf), len);
    ++s.puts;
    *cc = MQCC_OK, *rc = MQRC_NONE;
}

inline void Get(MQHCONN, MQHOBJ obj, PMQVOID md, PMQVOID gmo, MQLONG len, PMQVOID buf, PMQLONG dataLen,
                PMQLONG cc, PMQLONG rc) {
    State& s = Current();
    auto o = s.objects.find(obj);
    if (o == s.objects.end()) {
        *cc = MQCC_FAILED, *rc = MQRC_HOBJ_ERROR;
        return;
    }
    // Noted before the queue is looked at, so the options of a get that finds no message can be
    // checked too.
    s.lastGetOptions = static_cast<MQGMO*>(gmo)->Options;
    auto& q = s.qmgrs[o->second.qmgr].queues[o->second.queue];
    if (q.empty()) {
        *cc = MQCC_FAILED, *rc = MQRC_NO_MSG_AVAILABLE;
        return;
    }
    *dataLen = static_cast<MQLONG>(q.front().size());
    // The size is reported even when the message does not fit: 5 bytes against a 4-byte buffer
    // give dataLen 5 and a warning, with buf and gets untouched.
    if (*dataLen > len) {  // as MQ does without MQGMO_ACCEPT_TRUNCATED_MSG: the message stays
        *cc = MQCC_WARNING, *rc = MQRC_TRUNCATED_MSG_FAILED;
        return;
    }
    std::memcpy(buf, q.front().data(), q.front().size());
    static_cast<MQMD*>(md)->BackoutCount = s.backoutCount;
    q.pop_front();
    ++s.gets;
    *cc = MQCC_OK, *rc = MQRC_NONE;
}

inline void Cmit(MQHCONN h, PMQLONG cc, PMQLONG rc) {
    bool known = Current().connections.count(h) > 0;
    // Adds 1 for a known connection and 0 otherwise, so refused calls are not counted.
    Current().commits += known;
    *cc = known ? MQCC_OK : MQCC_FAILED, *rc = known ? MQRC_NONE : MQRC_HCONN_ERROR;
}

inline void Back(MQHCONN h, PMQLONG cc, PMQLONG rc) {
    bool known = Current().connections.count(h) > 0;
    Current().backouts += known;
    *cc = known ? MQCC_OK : MQCC_FAILED, *rc = known ? MQRC_NONE : MQRC_HCONN_ERROR;
}

// A fresh queue manager state and the entry points over it.
inline mqcontrol::MqEntryPoints Reset() {
    Current() = State{};
    mqcontrol::MqEntryPoints api;
    api.MQCONN = &Conn;
    api.MQDISC = &Disc;
    api.MQOPEN = &Open;
    api.MQCLOSE = &Close;
    api.MQPUT = &Put;
    api.MQGET = &Get;
    api.MQCMIT = &Cmit;
    api.MQBACK = &Back;
    return api;
}

}  // namespace fakemq
