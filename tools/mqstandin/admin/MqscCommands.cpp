// Carrying out MQSC commands against the store, with runmqsc's answers.
#include <cstdio>
#include <functional>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <tuple>

#include "mqstandin/MqApi.h"
#include "mqstandin/Mqsc.h"
#include "mqstandin/Names.h"

namespace mqstandin {

namespace {

// SyntaxError means the command's text was refused; Failed means the text was accepted but
// carrying it out, or finding what it asked for, did not succeed. RunMqsc counts the two apart,
// since each has its own summary line.
enum class Outcome { Done, SyntaxError, Failed };

// Verbs and object keywords with MQ's abbreviations.
const std::map<std::string, std::string> kVerbs = {
    {"DEFINE", "DEFINE"}, {"DEF", "DEFINE"},      {"START", "START"}, {"STA", "START"}, {"STOP", "STOP"},
    {"RESET", "RESET"},   {"DISPLAY", "DISPLAY"}, {"DIS", "DISPLAY"}, {"END", "END"},   {"ALTER", "ALTER"},
};
// Both the full word and its abbreviation map to the full word, so the code after the lookup
// compares one spelling only: QL and QLOCAL both become QLOCAL. Being in this table is not enough
// for a command to be accepted, as Run checks which objects go with each verb.
const std::map<std::string, std::string> kObjects = {
    {"QLOCAL", "QLOCAL"},     {"QL", "QLOCAL"},    {"QREMOTE", "QREMOTE"}, {"QR", "QREMOTE"},
    {"CHANNEL", "CHANNEL"},   {"CHL", "CHANNEL"},  {"QUEUE", "QUEUE"},     {"Q", "QUEUE"},
    {"CHSTATUS", "CHSTATUS"}, {"CHS", "CHSTATUS"}, {"QMGR", "QMGR"},
};
// MQSC verbs MQ has and the stand-in does not carry out: named as such rather than as a typing error.
const std::set<std::string> kOtherMqscVerbs = {"DELETE",  "CLEAR",   "PING", "RESOLVE", "REFRESH",
                                               "RESUME",  "SUSPEND", "SET",  "ARCHIVE", "BACKUP",
                                               "RECOVER", "PURGE",   "MOVE", "REVERIFY"};

// Attributes a definition accepts but the stand-in does not model (they change nothing here; a local
// queue keeps MAXDEPTH, MAXMSGL, DESCR, PUT and GET).
const std::set<std::string> kIgnoredQueueAttributes = {"DESCR",   "MAXDEPTH", "MAXMSGL",  "DEFPSIST",
                                                       "PUT",     "GET",      "SHARE",    "NOSHARE",
                                                       "DEFSOPT", "TRIGGER",  "NOTRIGGER"};
// What ALTER QLOCAL changes.
const std::set<std::string> kAlterableQueueAttributes = {"MAXDEPTH", "MAXMSGL", "DESCR", "PUT", "GET"};
// MQ's longest queue description (MQ_Q_DESC_LENGTH).
constexpr std::size_t kDescriptionMax = 64;
// Membership is tested by keyword alone, so these pass with or without a value, may be repeated,
// and their values are not checked.
const std::set<std::string> kIgnoredChannelAttributes = {
    "DESCR",   "TRPTYPE", "BATCHSZ", "DISCINT", "HBINT",    "SHORTRTY", "SHORTTMR",
    "LONGRTY", "LONGTMR", "MAXMSGL", "MCAUSER", "NPMSPEED", "BATCHINT", "CONVERT"};

// What a channel type demands of XMITQ and CONNAME. A row that needs an attribute must also allow
// it, because Define tests the two flags separately and a needed but disallowed attribute would
// make that type impossible to define.
struct ChannelTypeRule {
    // Compared with the CHLTYPE value and stored as the type in the channel's definition, whereas
    // `kind` is only wording for messages.
    const char* type;
    const char* kind;
    bool needsXmitq;
    bool allowsXmitq;
    bool needsConname;
    bool allowsConname;
};
// SVR is the one type where an attribute is optional: CONNAME may be given or left out. For the
// others each attribute is either required or refused.
const ChannelTypeRule kChannelTypes[] = {
    {"SDR", "sender", true, true, true, true},
    {"SVR", "server", true, true, false, true},
    {"RCVR", "receiver", false, false, false, false},
    {"RQSTR", "requester", false, false, true, true},
};

class Session {
  public:
    // The store and the stream are held by reference, so both must outlive the session.
    Session(QueueManagerStore& store, std::ostream& out, bool verifyOnly)
        : store_(store), out_(out), verifyOnly_(verifyOnly) {}

    // Carries out one command; `end` is set by END.
    Outcome Run(const std::string& text, bool& end);

  private:
    Outcome Syntax(const std::string& segment, const std::string& why = {}) {
        out_ << "AMQ8405E: Syntax error detected at or near end of command segment below:-\n"
             << segment << "\n";
        if (!why.empty()) out_ << why << "\n";
        return Outcome::SyntaxError;
    }
    Outcome Result(int rc, const char* done, const std::string& name);
    Outcome Define(const std::string& object, const std::string& name, const std::vector<MqscWord>& attrs,
                   const std::string& text);
    Outcome Channel(const std::string& verb, const std::string& name, const std::vector<MqscWord>& attrs,
                    const std::string& text);
    Outcome Display(const std::string& object, const std::string& name);
    Outcome AlterQmgr(const std::vector<MqscWord>& attrs, const std::string& text);
    Outcome AlterQlocal(const std::string& name, const std::vector<MqscWord>& attrs, const std::string& text);
    // Reads the local queue attributes MAXMSGL, MAXDEPTH, DESCR, PUT and GET of `values` into
    // `changes`; the reason when one is not valid (MQ's ranges), else empty.
    static std::string QueueAttributes(const std::map<std::string, std::string>& values,
                                       QueueChanges& changes);

    QueueManagerStore& store_;
    std::ostream& out_;
    // When set, a command is checked but not carried out. Each handler tests this after its last
    // syntax check and before its first store call, so a verifying run finds the same syntax
    // errors as a real one; new checks belong above that test.
    bool verifyOnly_;
};

// `done` is written only for kStoreOk. Callers that can only arrive here with an error code
// therefore pass an empty string.
Outcome Session::Result(int rc, const char* done, const std::string& name) {
    switch (rc) {
        case kStoreOk:
            out_ << done << "\n";
            return Outcome::Done;
        case kObjectExists:
            out_ << "AMQ8150E: MQ object already exists.\n";
            return Outcome::Failed;
        case kObjectTypeConflict:
            out_ << "AMQ8151E: MQ object has different type.\n";
            return Outcome::Failed;
        case kNoSuchObject:
            out_ << "AMQ8147E: MQ object " << name << " not found.\n";
            return Outcome::Failed;
        case kChannelNotActive:
            out_ << "AMQ9533E: Channel '" << name << "' is not currently active.\n";
            return Outcome::Failed;
        case kChannelInUse:
            out_ << "AMQ9514E: Channel '" << name << "' is in use.\n";
            return Outcome::Failed;
        case kNoTransmissionQueue:
        case kNotTransmissionQueue: {
            ChannelRecord c;
            // The return code does not name the transmission queue, so the channel is looked up
            // again to put the queue's name in the message.
            store_.FindChannel(name, c);
            out_ << "AMQ8101E: MQ error ("
                 << (rc == kNoTransmissionQueue ? MQRC_UNKNOWN_XMIT_Q : MQRC_XMIT_Q_USAGE_ERROR)
                 << ") has occurred: transmission queue '" << c.definition.transmissionQueue
                 << "' of channel '" << name << "' is "
                 << (rc == kNoTransmissionQueue ? "not defined" : "not a local queue of USAGE(XMITQ)")
                 << "; the channel does not start.\n";
            return Outcome::Failed;
        }
        default:
            // LastError carries the detail of the failure, so no other store call should come
            // between the failing one and this line.
            out_ << "AMQ8101E: MQ error (" << StoreResultText(rc) << ": " << store_.LastError() << ").\n";
            return Outcome::Failed;
    }
}

Outcome Session::Run(const std::string& text, bool& end) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            return Syntax(text, c == '\r'
                                    ? "The command ends in a carriage return: the file has CR LF line ends, "
                                      "which runmqsc on Linux reads as part of the command."
                                    : "The command holds a control character.");
    std::vector<MqscWord> words;
    std::string error;
    if (!SplitMqsc(text, words, error)) return Syntax(error);
    if (words.empty()) return Syntax(text);
    const MqscWord& verbWord = words[0];
    auto verb = kVerbs.find(verbWord.keyword);
    if (verb == kVerbs.end() || verbWord.hasValue) {
        if (kOtherMqscVerbs.count(verbWord.keyword))
            return Syntax(verbWord.keyword,
                          "The MQ stand-in does not carry out " + verbWord.keyword +
                              "; it knows DEFINE QLOCAL/QREMOTE/CHANNEL, START/STOP/RESET CHANNEL, "
                              "ALTER QMGR/QLOCAL, DISPLAY and END.");
        return Syntax(verbWord.keyword);
    }
    if (verb->second == "END") {
        if (words.size() > 1) return Syntax(text);
        end = true;
        return Outcome::Done;
    }
    if (words.size() < 2) return Syntax(text);
    auto object = kObjects.find(words[1].keyword);
    if (object == kObjects.end()) return Syntax(verbWord.keyword + " " + words[1].keyword);
    std::string name = words[1].value;
    std::vector<MqscWord> attrs(words.begin() + 2, words.end());
    const std::string& v = verb->second;
    const std::string& o = object->second;
    if (v == "ALTER") {
        if (o == "QLOCAL") {
            if (!words[1].hasValue || name.empty()) return Syntax(text, "The object's name is required.");
            return AlterQlocal(name, attrs, text);
        }
        if (o != "QMGR")
            return Syntax(text,
                          "The MQ stand-in carries out ALTER QMGR (DEADQ, DESCR) and ALTER QLOCAL (MAXDEPTH, "
                          "MAXMSGL, DESCR, PUT, GET) only.");
        return AlterQmgr(attrs, text);
    }
    if (v == "DISPLAY") {
        if (o == "QMGR") return verifyOnly_ ? Outcome::Done : Display(o, name);
        if (!words[1].hasValue)
            return Syntax(text, "The object's name (or a generic name such as *) is required.");
        return verifyOnly_ ? Outcome::Done : Display(o, name);
    }
    if (!words[1].hasValue || name.empty()) return Syntax(text, "The object's name is required.");
    if (v == "DEFINE") {
        if (o != "QLOCAL" && o != "QREMOTE" && o != "CHANNEL") return Syntax(text);
        return Define(o, name, attrs, text);
    }
    if (o != "CHANNEL") return Syntax(text);
    return Channel(v, name, attrs, text);
}

Outcome Session::Define(const std::string& object, const std::string& name,
                        const std::vector<MqscWord>& attrs, const std::string& text) {
    bool isChannel = object == "CHANNEL";
    std::size_t maxName = isChannel ? kChannelNameMax : kQueueNameMax;
    if (!IsValidObjectName(name, maxName))
        return Syntax(text, "Name not valid: '" + name + "' (1 to " + std::to_string(maxName) +
                                " characters out of A-Z a-z 0-9 . / _ %).");
    bool replace = false;
    std::map<std::string, std::string> values;
    const auto& ignored = isChannel ? kIgnoredChannelAttributes : kIgnoredQueueAttributes;
    std::set<std::string> stored =
        object == "QLOCAL"    ? std::set<std::string>{"USAGE", "MAXMSGL", "MAXDEPTH", "DESCR", "PUT", "GET"}
        : object == "QREMOTE" ? std::set<std::string>{"RQMNAME", "RNAME", "XMITQ"}
                              : std::set<std::string>{"CHLTYPE", "XMITQ", "CONNAME"};
    for (const MqscWord& a : attrs) {
        if (!a.hasValue && (a.keyword == "REPLACE" || a.keyword == "NOREPLACE")) {
            replace = a.keyword == "REPLACE";
        } else if (a.hasValue && stored.count(a.keyword)) {
            if (values.count(a.keyword)) return Syntax(text, a.keyword + " is given twice.");
            values[a.keyword] = a.value;
        } else if (!ignored.count(a.keyword)) {
            return Syntax(text, a.keyword + " is not an attribute the MQ stand-in knows for " + object + ".");
        }
    }
    auto checkName = [&](const char* key, std::size_t max) -> bool {
        auto it = values.find(key);
        return it == values.end() || it->second.empty() || IsValidObjectName(it->second, max);
    };

    int rc;
    if (object == "QLOCAL") {
        QueueDefinition q;
        q.name = name;
        q.usage = values.count("USAGE") ? values["USAGE"] : "NORMAL";
        if (q.usage != "NORMAL" && q.usage != "XMITQ") return Syntax(text, "USAGE is NORMAL or XMITQ.");
        QueueChanges given;
        if (std::string why = QueueAttributes(values, given); !why.empty()) return Syntax(text, why);
        q.maxMessageLength = given.maxMessageLength.value_or(q.maxMessageLength);
        q.maxDepth = given.maxDepth.value_or(q.maxDepth);
        q.description = given.description.value_or("");
        q.putEnabled = given.putEnabled.value_or(true);
        q.getEnabled = given.getEnabled.value_or(true);
        if (verifyOnly_) return Outcome::Done;
        rc = store_.DefineQueue(q, replace);
        return Result(rc, "AMQ8006I: MQ queue created.", name);
    }
    if (object == "QREMOTE") {
        if (!checkName("RQMNAME", kQueueManagerNameMax) || !checkName("RNAME", kQueueNameMax) ||
            !checkName("XMITQ", kQueueNameMax))
            return Syntax(text, "A queue or queue manager name is not valid.");
        QueueDefinition q;
        q.name = name;
        q.type = QueueType::Remote;
        q.remoteQueueManager = values["RQMNAME"];
        q.remoteQueue = values["RNAME"];
        q.transmissionQueue = values["XMITQ"];
        if (verifyOnly_) return Outcome::Done;
        rc = store_.DefineQueue(q, replace);
        return Result(rc, "AMQ8006I: MQ queue created.", name);
    }
    if (!values.count("CHLTYPE")) return Syntax(text, "CHLTYPE is required.");
    if (attrs.front().keyword != "CHLTYPE") return Syntax(text, "CHLTYPE must follow the channel name.");
    const ChannelTypeRule* rule = nullptr;
    for (const auto& r : kChannelTypes)
        if (values["CHLTYPE"] == r.type) rule = &r;
    if (!rule)
        return Syntax(text, "The MQ stand-in knows the channel types SDR, SVR, RCVR and RQSTR, not " +
                                values["CHLTYPE"] + ".");
    bool hasXmitq = values.count("XMITQ") && !values["XMITQ"].empty();
    bool hasConname = values.count("CONNAME") && !values["CONNAME"].empty();
    if (values.count("XMITQ") && !rule->allowsXmitq)
        return Syntax(text, std::string("XMITQ is not allowed for a ") + rule->kind + " channel.");
    if (values.count("CONNAME") && !rule->allowsConname)
        return Syntax(text, std::string("CONNAME is not allowed for a ") + rule->kind + " channel.");
    if (rule->needsXmitq && !hasXmitq)
        return Syntax(text, std::string("XMITQ is required for a ") + rule->kind + " channel.");
    if (rule->needsConname && !hasConname)
        return Syntax(text, std::string("CONNAME is required for a ") + rule->kind + " channel.");
    if (!checkName("XMITQ", kQueueNameMax)) return Syntax(text, "XMITQ is not a valid queue name.");
    if (values["CONNAME"].size() > MQ_CONN_NAME_LENGTH)
        return Syntax(text, "CONNAME is longer than " + std::to_string(MQ_CONN_NAME_LENGTH) + " characters.");
    ChannelDefinition c{name, rule->type, values["XMITQ"], values["CONNAME"]};
    if (verifyOnly_) return Outcome::Done;
    rc = store_.DefineChannel(c, replace);
    return Result(rc, "AMQ8014I: MQ channel created.", name);
}

std::string Session::QueueAttributes(const std::map<std::string, std::string>& values,
                                     QueueChanges& changes) {
    // MQ's ranges: MAXMSGL 0 to 100 MB, MAXDEPTH 0 to 999999999.
    for (auto [key, field, max] : {std::tuple{"MAXMSGL", &changes.maxMessageLength, std::int64_t{104857600}},
                                   std::tuple{"MAXDEPTH", &changes.maxDepth, std::int64_t{999999999}}}) {
        auto it = values.find(key);
        if (it == values.end()) continue;
        const std::string& v = it->second;
        bool digits = !v.empty() && v.size() <= 9 && v.find_first_not_of("0123456789") == std::string::npos;
        if (!digits || std::stoll(v) > max)
            return std::string(key) + " is a number from 0 to " + std::to_string(max) + ".";
        *field = std::stoll(v);
    }
    for (auto [key, field] : {std::pair{"PUT", &changes.putEnabled}, std::pair{"GET", &changes.getEnabled}}) {
        auto it = values.find(key);
        if (it == values.end()) continue;
        if (it->second != "ENABLED" && it->second != "DISABLED")
            return std::string(key) + " is ENABLED or DISABLED.";
        *field = it->second == "ENABLED";
    }
    if (auto it = values.find("DESCR"); it != values.end()) {
        if (it->second.size() > kDescriptionMax)
            return "DESCR is longer than " + std::to_string(kDescriptionMax) + " characters.";
        changes.description = it->second;
    }
    return {};
}

// An operator's change of a local queue: its limits, description, and whether it takes puts and gets.
Outcome Session::AlterQlocal(const std::string& name, const std::vector<MqscWord>& attrs,
                             const std::string& text) {
    std::map<std::string, std::string> values;
    for (const MqscWord& a : attrs) {
        if (!a.hasValue || !kAlterableQueueAttributes.count(a.keyword))
            return Syntax(text,
                          a.keyword +
                              " is not an attribute the MQ stand-in alters for QLOCAL (MAXDEPTH, MAXMSGL, "
                              "DESCR, PUT, GET).");
        if (values.count(a.keyword)) return Syntax(text, a.keyword + " is given twice.");
        values[a.keyword] = a.value;
    }
    QueueChanges changes;
    if (std::string why = QueueAttributes(values, changes); !why.empty()) return Syntax(text, why);
    if (verifyOnly_) return Outcome::Done;
    return Result(store_.AlterQueue(name, changes), "AMQ8008I: MQ queue changed.", name);
}

// A queue manager's dead-letter queue and description, as a create.cfg.tpl may set them. They change
// nothing here: no channel delivers, so none can fail to.
Outcome Session::AlterQmgr(const std::vector<MqscWord>& attrs, const std::string& text) {
    for (const MqscWord& a : attrs) {
        if (!a.hasValue || (a.keyword != "DEADQ" && a.keyword != "DESCR"))
            return Syntax(text, a.keyword + " is not an attribute the MQ stand-in knows for ALTER QMGR.");
        if (a.keyword == "DEADQ" && !a.value.empty() && !IsValidObjectName(a.value, kQueueNameMax))
            return Syntax(text, "DEADQ is not a valid queue name.");
    }
    if (verifyOnly_) return Outcome::Done;
    QueueManagerState state;
    // The state is read only to learn whether the queue manager can be reached; nothing is written
    // back to the store.
    if (int rc = store_.ReadState(state); rc != kStoreOk) return Result(rc, "", state.name);
    out_ << "AMQ8005I: MQ queue manager changed.\n";
    return Outcome::Done;
}

Outcome Session::Channel(const std::string& verb, const std::string& name, const std::vector<MqscWord>& attrs,
                         const std::string& text) {
    // Stays false unless STATUS(INACTIVE) is given, so a plain STOP CHANNEL and one with
    // STATUS(STOPPED) ask the store for the same thing.
    bool toInactive = false;
    for (const MqscWord& a : attrs) {
        if (verb == "STOP" && a.keyword == "STATUS" && a.hasValue &&
            (a.value == "STOPPED" || a.value == "INACTIVE")) {
            toInactive = a.value == "INACTIVE";
        } else if (verb == "STOP" && a.keyword == "MODE" && a.hasValue) {
            // QUIESCE, FORCE and TERMINATE all stop the channel at once here.
        } else if (verb == "RESET" && a.keyword == "SEQNUM" && a.hasValue) {
            // sequence numbers are not kept
        } else {
            // START has no branch above, so any attribute on START CHANNEL ends up here.
            return Syntax(text,
                          a.keyword + " is not an attribute the MQ stand-in knows for " + verb + " CHANNEL.");
        }
    }
    if (verifyOnly_) return Outcome::Done;
    if (verb == "START")
        return Result(store_.StartChannel(name), "AMQ8018I: Start MQ channel accepted.", name);
    if (verb == "STOP")
        return Result(store_.StopChannel(name, toInactive), "AMQ8019I: Stop MQ channel accepted.", name);
    return Result(store_.ResetChannel(name), "AMQ8023I: MQ channel reset.", name);
}

// Two attributes a line, as MQ lays out its displays.
void Attributes(std::ostream& out, const std::vector<std::string>& items) {
    for (std::size_t i = 0; i < items.size(); i += 2) {
        std::string line = "   " + items[i];
        if (i + 1 < items.size()) {
            // The second attribute starts after 43 characters, or after one blank if the first is
            // longer. "   QMNAME(QM1)" has 14 characters and is padded to 43; a line of 48 grows
            // to 49. Taking the larger size means resize never cuts text off.
            line.resize(std::max<std::size_t>(line.size() + 1, 43), ' ');
            line += items[i + 1];
        }
        out << line << "\n";
    }
}

Outcome Session::Display(const std::string& object, const std::string& name) {
    if (object == "QMGR") {
        QueueManagerState s;
        if (int rc = store_.ReadState(s); rc != kStoreOk) return Result(rc, "", name);
        out_ << "AMQ8408I: Display Queue Manager details.\n";
        Attributes(out_, {"QMNAME(" + s.name + ")",
                          std::string("CMDSERV(") + (s.commandServer ? "RUNNING)" : "STOPPED)")});
        return Outcome::Done;
    }
    if (object == "CHANNEL" || object == "CHSTATUS") {
        std::vector<ChannelRecord> channels;
        if (int rc = store_.ListChannels(name, channels); rc != kStoreOk) return Result(rc, "", name);
        bool any = false;
        for (const ChannelRecord& c : channels) {
            const ChannelDefinition& d = c.definition;
            if (object == "CHANNEL") {
                out_ << "AMQ8414I: Display Channel details.\n";
                std::vector<std::string> items = {"CHANNEL(" + d.name + ")", "CHLTYPE(" + d.type + ")"};
                if (!d.transmissionQueue.empty()) items.push_back("XMITQ(" + d.transmissionQueue + ")");
                if (!d.connectionName.empty()) items.push_back("CONNAME(" + d.connectionName + ")");
                Attributes(out_, items);
            } else {
                if (!c.status) continue;
                const char* status = ChannelStatusName(*c.status);
                out_ << "AMQ8417I: Display Channel Status details.\n";
                Attributes(out_, {"CHANNEL(" + d.name + ")", "CHLTYPE(" + d.type + ")",
                                  std::string("STATUS(") +
                                      (status ? status : std::to_string(*c.status).c_str()) + ")",
                                  "CHSTADA(" + c.startDate + ")", "CHSTATI(" + c.startTime + ")",
                                  "LSTMSGDA(" + c.lastMsgDate + ")", "LSTMSGTI(" + c.lastMsgTime + ")"});
            }
            any = true;
        }
        if (!any) {
            if (object == "CHSTATUS") {
                out_ << "AMQ8420I: Channel Status not found.\n";
                return Outcome::Failed;
            }
            return Result(kNoSuchObject, "", name);
        }
        return Outcome::Done;
    }
    std::vector<QueueDefinition> queues;
    std::vector<QueueDepth> depths;
    std::map<std::string, OpenCounts, std::less<>> opens;
    if (int rc = store_.ListQueues(name, queues); rc != kStoreOk) return Result(rc, "", name);
    if (int rc = store_.Depths(depths); rc != kStoreOk) return Result(rc, "", name);
    if (int rc = store_.OpenCountsOfQueues(opens); rc != kStoreOk) return Result(rc, "", name);
    bool any = false;
    for (const QueueDefinition& q : queues) {
        bool local = q.type == QueueType::Local;
        if ((object == "QLOCAL" && !local) || (object == "QREMOTE" && local)) continue;
        out_ << "AMQ8409I: Display Queue details.\n";
        if (local) {
            std::int64_t depth = 0;
            for (const QueueDepth& d : depths)
                if (d.name == q.name) depth = d.depth;
            OpenCounts open;
            if (auto it = opens.find(q.name); it != opens.end()) open = it->second;
            // the attributes after QUEUE and TYPE in MQ's own order, the alphabet's; an empty text
            // shows as one blank, as runmqsc shows it
            auto enabled = [](bool on) { return on ? std::string("ENABLED") : std::string("DISABLED"); };
            Attributes(out_,
                       {"QUEUE(" + q.name + ")", "TYPE(QLOCAL)", "CURDEPTH(" + std::to_string(depth) + ")",
                        "DESCR(" + (q.description.empty() ? std::string(" ") : q.description) + ")",
                        "GET(" + enabled(q.getEnabled) + ")", "IPPROCS(" + std::to_string(open.input) + ")",
                        "MAXDEPTH(" + std::to_string(q.maxDepth) + ")",
                        "MAXMSGL(" + std::to_string(q.maxMessageLength) + ")",
                        "OPPROCS(" + std::to_string(open.output) + ")", "PUT(" + enabled(q.putEnabled) + ")",
                        "USAGE(" + q.usage + ")"});
        } else {
            Attributes(out_,
                       {"QUEUE(" + q.name + ")", "TYPE(QREMOTE)", "RQMNAME(" + q.remoteQueueManager + ")",
                        "RNAME(" + q.remoteQueue + ")", "XMITQ(" + q.transmissionQueue + ")"});
        }
        any = true;
    }
    return any ? Outcome::Done : Result(kNoSuchObject, "", name);
}

// Callers handle zero themselves with a sentence of its own. One gives "One command has a syntax
// error.", three gives "3 commands have a syntax error."
std::string Counted(int n, const char* one, const char* many) {
    return n == 1 ? std::string("One ") + one : std::to_string(n) + " " + many;
}

}  // namespace

int RunMqsc(QueueManagerStore& store, std::istream& in, std::ostream& out, const MqscOptions& options) {
    out << "Starting MQSC for queue manager " << store.Name() << ".\n\n\n";
    QueueManagerState state;
    // A verifying run skips this test and so works while the queue manager is stopped. Otherwise
    // the function returns before any input is read.
    if (!options.verifyOnly && (store.ReadState(state) != kStoreOk || !state.running)) {
        out << "AMQ8146E: MQ queue manager not available.\nNo MQSC commands executed.\n";
        return kMqscNotRun;
    }
    Session session(store, out, options.verifyOnly);
    MqscReader reader(in);
    MqscLine line;
    int read = 0, syntaxErrors = 0, failed = 0;
    bool end = false;
    // A command that fails does not end the loop. `end` is tested before Next, so nothing after
    // END is taken from the reader.
    while (!end && reader.Next(line)) {
        if (line.comment) {
            // The blanks match the width of the number and separator on command lines, which keeps
            // the echoed text in one column. Comments get no number and do not count as read.
            if (options.echo) out << "       : " << line.text << "\n";
            continue;
        }
        // Counted before the command runs, so END and refused commands are in the total as well.
        ++read;
        if (options.echo) {
            char number[16];
            std::snprintf(number, sizeof number, "%6d", read);
            out << number << " : " << line.text << "\n";
        }
        Outcome o = session.Run(line.text, end);
        if (o == Outcome::SyntaxError) ++syntaxErrors;
        if (o == Outcome::Failed) ++failed;
    }
    out << (read == 1 ? std::string("One MQSC command read.") : std::to_string(read) + " MQSC commands read.")
        << "\n";
    out << (syntaxErrors == 0
                ? std::string("No commands have a syntax error.")
                : Counted(syntaxErrors, "command has a syntax error.", "commands have a syntax error."))
        << "\n";
    // No command is carried out when only verifying, so `failed` stays zero and this line would
    // claim processing that did not happen.
    if (!options.verifyOnly)
        out << (failed == 0 ? std::string("All valid MQSC commands were processed.")
                            : Counted(failed, "valid MQSC command could not be processed.",
                                      "valid MQSC commands could not be processed."))
            << "\n";
    // With five commands, of which one is mistyped and one is refused by the store, both summary
    // lines begin with "One" and the result is kMqscSomeFailed.
    return syntaxErrors == 0 && failed == 0 ? kMqscAllDone : kMqscSomeFailed;
}

namespace {
// Used for lookups in both directions. The names must stay in upper case, because
// ChannelStatusValue raises only its argument before comparing.
const std::pair<int, const char*> kStatusNames[] = {
    {MQCHS_INACTIVE, "INACTIVE"},         {MQCHS_BINDING, "BINDING"},       {MQCHS_STARTING, "STARTING"},
    {MQCHS_RUNNING, "RUNNING"},           {MQCHS_STOPPING, "STOPPING"},     {MQCHS_RETRYING, "RETRYING"},
    {MQCHS_STOPPED, "STOPPED"},           {MQCHS_REQUESTING, "REQUESTING"}, {MQCHS_PAUSED, "PAUSED"},
    {MQCHS_INITIALIZING, "INITIALIZING"},
};
}  // namespace

const char* ChannelStatusName(int status) {
    for (const auto& [value, name] : kStatusNames)
        if (value == status) return name;
    // Callers must be ready for a null pointer; Display falls back to the number.
    return nullptr;
}

int ChannelStatusValue(std::string_view name) {
    for (const auto& [value, text] : kStatusNames) {
        std::string_view t = text;
        // Besides skipping names that cannot match, equal length keeps name[i] within bounds in
        // the loop below.
        if (t.size() != name.size()) continue;
        bool same = true;
        // Case is ignored in the argument: "running" has seven letters like "BINDING" and
        // "RUNNING", differs from the first and matches the second. The cast is needed because
        // std::toupper is undefined for negative char values.
        for (std::size_t i = 0; i < t.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(name[i])) != t[i]) same = false;
        if (same) return value;
    }
    // No entry has this name; callers have to test for -1 before using the result as a status.
    return -1;
}

}  // namespace mqstandin
