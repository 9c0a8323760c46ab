/*
 * Plays the MQ control commands against queue managers kept in a store, and adds a few commands of
 * its own. RunControlCommand finds the command in the table of Commands(), has Parse sort the
 * arguments by that entry's rules, and calls its handler with the streams and the data directory.
 * Most handlers open the store through OpenQm, change or read its state and turn store results
 * into MQ messages and exit codes. State lives in the store, not in the process, which is how
 * endmqlsr in one process ends a listener that loops in another.
 */
#include "mqstandin/ControlCommands.h"

#include <signal.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <thread>

#include "mqstandin/MqApi.h"
#include "mqstandin/Mqsc.h"
#include "mqstandin/Names.h"
#include "mqstandin/QueueManagerStore.h"

namespace mqstandin {

namespace {

// MQ's exit codes of the control commands.
constexpr int kRcOk = 0;
// Used for two situations: strmqm finds the queue manager already started, or dltmqm refuses to
// delete it while it runs. Start scripts rely on the value 5 to carry on.
constexpr int kRcRunning = 5;
constexpr int kRcExists = 8;
constexpr int kRcNotExists = 16;
constexpr int kRcBadArguments = 36;
constexpr int kRcBadParameter = 39;  // crtmqm: a parameter out of its range
constexpr int kRcBadLogSize = 115;   // crtmqm: log file pages out of range
constexpr int kRcNotAvailable = 40;
constexpr int kRcUnexpected = 71;
constexpr int kRcNameError = 72;
// The command server and listener commands report 0, 10 or 20.
constexpr int kRcCompletedOddly = 10;
// Also given when the queue manager can't be opened, so the command server and listener commands
// do not pass on the codes 16, 71 or 72.
constexpr int kRcError = 20;
// The stand-in's own commands answer as stationctl does.
constexpr int kOwnFaults = 1;
constexpr int kOwnUsage = 2;

// What one command accepts. Flags are stored with their hyphens, and the default limits mean at
// most one positional argument.
struct ArgSpec {
    std::set<std::string> valueFlags;
    std::set<std::string> plainFlags;
    std::size_t minPositional = 0;
    std::size_t maxPositional = 1;
};

struct Args {
    std::map<std::string, std::string> values;
    std::set<std::string> flags;
    std::vector<std::string> positional;
    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    // An absent option and an empty value both give "". Callers that must tell them apart look in
    // values directly, as Dspmq does for -m.
    std::string Value(const std::string& flag) const {
        auto it = values.find(flag);
        return it == values.end() ? std::string() : it->second;
    }
};

// MQ's option style: "-p 1414" and "-p1414" alike.
bool Parse(const std::vector<std::string>& in, const ArgSpec& spec, Args& out, std::string& error) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        const std::string& a = in[i];
        // A lone "-" is too short to be an option and counts as positional.
        if (a.size() < 2 || a[0] != '-') {
            out.positional.push_back(a);
            continue;
        }
        // Exact matches are tried before joined forms, so a plain flag cannot be mistaken for a
        // value flag with text attached.
        if (spec.plainFlags.count(a)) {
            out.flags.insert(a);
            continue;
        }
        if (spec.valueFlags.count(a)) {
            if (i + 1 >= in.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            // Takes the next argument whatever it looks like, even one that starts with a hyphen.
            // If an option is repeated, the last value wins.
            out.values[a] = in[++i];
            continue;
        }
        // Looks for the longest value flag that the argument begins with. "-lf2048" is no exact
        // match, so "-lf" is found and the value becomes "2048".
        std::string best;
        for (const std::string& f : spec.valueFlags)
            if (a.compare(0, f.size(), f) == 0 && f.size() > best.size()) best = f;
        if (best.empty()) {
            error = "unknown option " + a;
            return false;
        }
        // The rest holds at least one character, as an argument equal to the flag was dealt with
        // above.
        out.values[best] = a.substr(best.size());
    }
    // Counted at the end because options and positional arguments may come in any order.
    if (out.positional.size() < spec.minPositional || out.positional.size() > spec.maxPositional) {
        error = out.positional.size() < spec.minPositional ? "missing argument" : "too many arguments";
        return false;
    }
    return true;
}

// Made afresh for each command. The streams are references and must outlive the call, which
// matters for a listener that stays for long.
struct Context {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    std::string dataDir;
};

using Handler = int (*)(Context&, const Args&);

struct Command {
    const char* name;
    const char* usage;
    ArgSpec spec;
    int usageExit;
    Handler run;
};

// Opens a queue manager, reporting a failure as MQ's commands do; the exit code, or -1 when opened.
int OpenQm(Context& c, const std::string& name, std::unique_ptr<QueueManagerStore>& store) {
    int rc = QueueManagerStore::Open(c.dataDir, name, store);
    switch (rc) {
        case kStoreOk:
            // All exit codes are zero or more, so -1 cannot be mistaken for one; callers test for
            // ">= 0" to see that opening failed.
            return -1;
        case kBadName:
            c.err << "AMQ7048E: The queue manager name is either not valid or not known.\n";
            return kRcNameError;
        case kNoSuchQueueManager:
            c.err << "AMQ8118E: MQ queue manager does not exist.\n";
            return kRcNotExists;
        default:
            c.err << "AMQ8101E: MQ error: cannot open " << QueueManagerStore::FilePath(c.dataDir, name)
                  << ".\n";
            return kRcUnexpected;
    }
}

// Reports a failure of the store itself; returns the exit code the command gives for it.
int Unexpected(Context& c, QueueManagerStore& store, int rc, int exitCode = kRcUnexpected) {
    // Reads the last error from the store, so it can only be used once the store has been opened.
    c.err << "AMQ8101E: MQ error (" << StoreResultText(rc) << ": " << store.LastError() << ").\n";
    return exitCode;
}

// MQ's limits of the log options on Linux: file pages (4 KB each), primary and secondary files, and
// both together. Nothing is logged here, but a script that a real crtmqm would refuse must fail here too.
struct LogLimit {
    const char* flag;
    const char* what;
    // byDefault takes part in the sum of the log files when the option is left out.
    long min, max, byDefault;
    int exitCode;
};
constexpr LogLimit kLogLimits[] = {
    {"-lf", "log file pages", 64, 65535, 4096, kRcBadLogSize},
    {"-lp", "primary log files", 2, 510, 3, kRcBadParameter},
    {"-ls", "secondary log files", 1, 509, 2, kRcBadParameter},
};
// A separate limit, because values that are each in range can be too many together: "-lp 510" with
// the default of 2 secondary files makes 512 and is refused.
constexpr long kMaxLogFiles = 511;

// 0 when the log options are within MQ's limits, else the exit code after the message.
int CheckLogOptions(Context& c, const Args& a) {
    long files = 0;
    for (const LogLimit& l : kLogLimits) {
        long value = l.byDefault;
        if (a.values.count(l.flag)) {
            const std::string& text = a.Value(l.flag);
            // At most nine digits keeps std::stol within a 32-bit long. Anything else, such as "",
            // "-5" or "12x", becomes -1 and falls below each minimum.
            bool digits = !text.empty() && text.size() <= 9 &&
                          text.find_first_not_of("0123456789") == std::string::npos;
            value = digits ? std::stol(text) : -1;
            if (value < l.min || value > l.max) {
                c.err << "crtmqm: " << l.flag << " " << text << " is not valid: the " << l.what << " must be "
                      << l.min << " to " << l.max << ".\n";
                return l.exitCode;
            }
        }
        // -lf is the size of a file in pages, so only the primary and secondary counts are added:
        // "-lp 5 -ls 20" makes 25.
        if (std::string_view(l.flag) != "-lf") files += value;
    }
    if (files > kMaxLogFiles) {
        c.err << "crtmqm: " << files << " primary and secondary log files together are more than "
              << kMaxLogFiles << ".\n";
        return kRcBadParameter;
    }
    return 0;
}

int Crtmqm(Context& c, const Args& a) {
    const std::string& name = a.positional[0];
    // Comes before Create, so that refused options leave no queue manager behind.
    if (int bad = CheckLogOptions(c, a)) return bad;
    int rc = QueueManagerStore::Create(c.dataDir, name);
    if (rc == kBadName) {
        c.err << "AMQ7048E: The queue manager name is either not valid or not known.\n";
        return kRcNameError;
    }
    if (rc == kQueueManagerExists) {
        c.err << "AMQ8110E: MQ queue manager already exists.\n";
        return kRcExists;
    }
    if (rc != kStoreOk) {
        c.err << "AMQ8101E: MQ error: cannot create " << QueueManagerStore::FilePath(c.dataDir, name)
              << ".\n";
        return kRcUnexpected;
    }
    c.out << "MQ queue manager '" << name << "' created.\n"
          << "Data file '" << QueueManagerStore::FilePath(c.dataDir, name) << "' created.\n";
    return kRcOk;
}

int Strmqm(Context& c, const Args& a) {
    const std::string& name = a.positional[0];
    std::unique_ptr<QueueManagerStore> store;
    if (int rc = OpenQm(c, name, store); rc >= 0) return rc;
    int rc = store->Start();
    // Reported apart from the other failures because a script may treat it as success.
    if (rc == kQueueManagerRunning) {
        c.err << "AMQ8041E: MQ queue manager '" << name << "' running.\n";
        return kRcRunning;
    }
    if (rc != kStoreOk) return Unexpected(c, *store, rc);
    c.out << "MQ queue manager '" << name << "' starting.\nMQ queue manager '" << name << "' started.\n";
    return kRcOk;
}

int Endmqm(Context& c, const Args& a) {
    const std::string& name = a.positional[0];
    std::unique_ptr<QueueManagerStore> store;
    if (int rc = OpenQm(c, name, store); rc >= 0) return rc;
    // Printed before the attempt, so it appears even when the queue manager turns out not to be
    // running.
    if (a.Has("-w")) c.out << "Waiting for queue manager '" << name << "' to end.\n";
    int rc = store->End();
    if (rc == kQueueManagerNotRunning) {
        c.err << "AMQ8146E: MQ queue manager not available.\n";
        return kRcNotAvailable;
    }
    if (rc != kStoreOk) return Unexpected(c, *store, rc);
    // The flags change only the wording here; End was called in the same way for all of them.
    if (a.Has("-w") || a.Has("-i") || a.Has("-p"))
        c.out << "MQ queue manager '" << name << "' ended.\n";
    else
        c.out << "Quiesce request accepted. The queue manager will stop when all outstanding work is "
                 "complete.\n";
    return kRcOk;
}

int Dltmqm(Context& c, const Args& a) {
    const std::string& name = a.positional[0];
    // Goes by name without opening the store first, so bad and unknown names have to be reported
    // here and not by OpenQm.
    int rc = QueueManagerStore::Delete(c.dataDir, name);
    switch (rc) {
        case kStoreOk:
            c.out << "MQ queue manager '" << name << "' deleted.\n";
            return kRcOk;
        case kQueueManagerRunning:
            c.err << "AMQ8027E: MQ queue manager running.\n";
            return kRcRunning;
        case kBadName:
            c.err << "AMQ7048E: The queue manager name is either not valid or not known.\n";
            return kRcNameError;
        case kNoSuchQueueManager:
            c.err << "AMQ8118E: MQ queue manager does not exist.\n";
            return kRcNotExists;
        default:
            c.err << "AMQ8101E: MQ error: the queue manager's files could not be removed.\n";
            return kRcUnexpected;
    }
}

int Runmqsc(Context& c, const Args& a) {
    if (a.positional.empty()) {
        c.err
            << "AMQ8146E: MQ queue manager not available (the MQ stand-in has no default queue manager: name "
               "one).\n";
        return kMqscNotRun;
    }
    std::unique_ptr<QueueManagerStore> store;
    // The exit code from OpenQm is dropped on purpose: whatever kept the commands from running,
    // the answer is kMqscNotRun. The message has already been written.
    if (OpenQm(c, a.positional[0], store) >= 0) return kMqscNotRun;
    // -e switches the echo off, hence the negation. -w is accepted by the table but has no effect
    // here.
    MqscOptions options;
    options.echo = !a.Has("-e");
    options.verifyOnly = a.Has("-v");
    return RunMqsc(*store, c.in, c.out, options);
}

int CommandServer(Context& c, const Args& a, bool on) {
    std::unique_ptr<QueueManagerStore> store;
    if (OpenQm(c, a.positional[0], store) >= 0) return kRcError;
    QueueManagerState state;
    // The state is read first because a second start has an answer of its own, 10, which is
    // neither success nor error.
    if (int rc = store->ReadState(state); rc != kStoreOk) return Unexpected(c, *store, rc, kRcError);
    if (on && state.commandServer) {
        c.out << "AMQ8025E: The MQ command server is already running.\n";
        return kRcCompletedOddly;
    }
    int rc = store->SetCommandServer(on);
    // Setting the command server needs a running queue manager, so this is where a stopped one
    // shows up.
    if (rc == kQueueManagerNotRunning) {
        c.err << "AMQ8146E: MQ queue manager not available.\n";
        return kRcError;
    }
    if (rc != kStoreOk) return Unexpected(c, *store, rc, kRcError);
    c.out << (on ? "MQ command server started.\n" : "MQ command server ended.\n");
    return kRcOk;
}

int Strmqcsv(Context& c, const Args& a) {
    return CommandServer(c, a, true);
}
int Endmqcsv(Context& c, const Args& a) {
    return CommandServer(c, a, false);
}

// The handler does nothing but store the signal number, as little else is allowed in one. The loop
// in Listener looks at it on its next round.
volatile sig_atomic_t listenerSignal = 0;
extern "C" void OnListenerSignal(int sig) {
    listenerSignal = sig;
}

// How often a running listener looks whether endmqlsr has ended it.
constexpr std::chrono::milliseconds kListenerPoll{200};

// The stand-in's listener records that it runs and on which port, and then, as MQ's runmqlsr, stays
// in the foreground until endmqlsr ends it (or it is sent SIGINT or SIGTERM): a script that starts it
// must not wait for it. No socket is opened, since no channel traffic flows here.
int Listener(Context& c, const Args& a, bool on) {
    std::string name = a.Value("-m");
    if (name.empty()) {
        c.err << "AMQ8146E: MQ queue manager not available (the MQ stand-in has no default queue manager: "
                 "give -m).\n";
        return kRcError;
    }
    std::unique_ptr<QueueManagerStore> store;
    if (OpenQm(c, name, store) >= 0) return kRcError;
    // An absent port becomes 1414 for both commands; endmqlsr has no -p option and so passes this
    // default on.
    std::string port = a.Value("-p").empty() ? "1414" : a.Value("-p");
    if (on) {
        // -t has no default: without it the text is empty and is refused. Case does not matter, so
        // "TCP" will do.
        std::string transport = a.Value("-t");
        for (char& ch : transport) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (transport != "tcp") {
            c.err << "AMQ8001E: the MQ stand-in's listener knows only -t tcp.\n";
            return kRcError;
        }
        // The order matters: with only digits and at most five of them, std::stol can neither
        // throw nor overflow. The text is not empty, thanks to the default above.
        if (port.find_first_not_of("0123456789") != std::string::npos || port.size() > 5 ||
            std::stol(port) > 65535 || std::stol(port) == 0) {
            c.err << "AMQ8001E: port '" << port << "' is not a TCP port (1 to 65535).\n";
            return kRcError;
        }
        // A listener is recorded only for a running queue manager. Ending one skips this check, so
        // endmqlsr also works after endmqm, the order the stop script uses.
        QueueManagerState state;
        if (store->ReadState(state) != kStoreOk || !state.running) {
            c.err << "AMQ8146E: MQ queue manager not available.\n";
            return kRcError;
        }
    }
    // Shared by both commands: it records the listener as on or off. For endmqlsr this is the
    // whole work, as the waiting process sees the change by itself.
    if (int rc = store->SetListener(on, port); rc != kStoreOk) return Unexpected(c, *store, rc, kRcError);
    if (!on) {
        c.out << "MQ listeners for queue manager '" << name << "' ended.\n";
        return kRcOk;
    }
    // Flushed because the command now stays in the loop, and a reader at the other end of a pipe
    // would otherwise wait for this line.
    c.out << "MQ listener for queue manager '" << name << "' running on TCP port " << port << ".\n"
          << std::flush;
    // Cleared before the handlers are installed, so that a signal from an earlier listener in the
    // same process does not end this one at once.
    listenerSignal = 0;
#ifdef _WIN32
    // Windows: Ctrl+C or Ctrl+Break in the listener's console
    auto oldInt = std::signal(SIGINT, OnListenerSignal);
    auto oldTerm = std::signal(SIGBREAK, OnListenerSignal);
#else
    // The previous handlers are kept and put back at the end, since the caller may go on after
    // this command returns.
    struct sigaction action {};
    action.sa_handler = OnListenerSignal;
    struct sigaction oldInt {
    }, oldTerm{};
    ::sigaction(SIGINT, &action, &oldInt);
    ::sigaction(SIGTERM, &action, &oldTerm);
#endif
    int exit = kRcOk;
    // Three ways out: a signal, a state that can't be read, and a record that says the listener is
    // off.
    for (;;) {
        // After a signal the record still says that the listener runs, so it is withdrawn here. In
        // the endmqlsr case below it is already off.
        if (listenerSignal != 0) {
            store->SetListener(false, port);
            break;
        }
        QueueManagerState state;
        if (store->ReadState(state) != kStoreOk) {
            c.err << "AMQ8101E: MQ error: the queue manager's state cannot be read; the listener ends.\n";
            exit = kRcError;
            break;
        }
        // Set from another process through the same store, so the end is noticed after one pause
        // of 200 ms at the latest, plus the time to read the state.
        if (!state.listener) break;
        std::this_thread::sleep_for(kListenerPoll);
    }
#ifdef _WIN32
    std::signal(SIGINT, oldInt);
    std::signal(SIGBREAK, oldTerm);
#else
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
#endif
    c.out << "MQ listener for queue manager '" << name << "' ended.\n";
    return exit;
}

int Runmqlsr(Context& c, const Args& a) {
    return Listener(c, a, true);
}
int Endmqlsr(Context& c, const Args& a) {
    return Listener(c, a, false);
}

int Dspmq(Context& c, const Args& a) {
    std::vector<std::string> names;
    // With -m the name is taken as given and an unknown one is reported; without it the names come
    // from the data directory, and none at all is a success with no output.
    if (a.values.count("-m")) {
        names.push_back(a.Value("-m"));
    } else {
        names = QueueManagerStore::List(c.dataDir);
    }
    int exit = kRcOk;
    for (const std::string& name : names) {
        std::unique_ptr<QueueManagerStore> store;
        // One bad queue manager does not hide the others: the loop goes on, and the exit code is
        // that of the last failure.
        if (int rc = OpenQm(c, name, store); rc >= 0) {
            exit = rc;
            continue;
        }
        QueueManagerState state;
        if (store->ReadState(state) != kStoreOk) {
            exit = Unexpected(c, *store, kStoreFailed);
            continue;
        }
        std::string line = "QMNAME(" + name + ")";
        // Pads to column 58 but leaves at least one blank after a longer name. QMNAME(QMHost05)
        // has 16 characters and gets 42 blanks.
        line.resize(std::max<std::size_t>(line.size() + 1, 58), ' ');
        c.out << line << "STATUS(" << (state.running ? "Running" : "Ended normally") << ")\n";
    }
    return exit;
}

int Chlstatus(Context& c, const Args& a) {
    const std::string& qmgr = a.positional[0];
    const std::string& channel = a.positional[1];
    // Checked before the queue manager is opened, so a misspelt status counts as wrong usage (2)
    // and not as a fault (1).
    int status = ChannelStatusValue(a.positional[2]);
    if (status < 0) {
        c.err << "mqstandin chlstatus: '" << a.positional[2]
              << "' is not a channel status (INACTIVE, BINDING, STARTING, RUNNING, STOPPING, RETRYING, "
                 "STOPPED, "
                 "REQUESTING, PAUSED, INITIALIZING).\n";
        return kOwnUsage;
    }
    std::unique_ptr<QueueManagerStore> store;
    if (OpenQm(c, qmgr, store) >= 0) return kOwnFaults;
    // Left empty for INACTIVE: an inactive channel has no stored status, so setting it means
    // removing the entry.
    std::optional<int> stored;
    if (status != MQCHS_INACTIVE) stored = status;
    int rc = store->SetChannelStatus(channel, stored, a.Has("--last-msg"));
    if (rc == kNoSuchObject) {
        c.err << "mqstandin chlstatus: channel '" << channel << "' is not defined on " << qmgr << ".\n";
        return kOwnFaults;
    }
    if (rc != kStoreOk) return Unexpected(c, *store, rc, kOwnFaults);
    c.out << "Channel '" << channel << "' on " << qmgr << " is now " << ChannelStatusName(status) << ".\n";
    return 0;
}

int Depth(Context& c, const Args& a) {
    std::unique_ptr<QueueManagerStore> store;
    if (OpenQm(c, a.positional[0], store) >= 0) return kOwnFaults;
    std::vector<QueueDepth> depths;
    if (int rc = store->Depths(depths); rc != kStoreOk) return Unexpected(c, *store, rc, kOwnFaults);
    // A second argument narrows the list to one queue, compared exactly, including case.
    bool one = a.positional.size() > 1;
    bool found = false;
    for (const QueueDepth& d : depths) {
        if (one && d.name != a.positional[1]) continue;
        std::string line = d.name;
        // Columns start at 49 for the usage and 56 for the depth. Growing by at least one keeps a
        // blank between them even when a name is too long.
        line.resize(std::max<std::size_t>(line.size() + 1, 49), ' ');
        line += d.usage;
        line.resize(std::max<std::size_t>(line.size() + 1, 56), ' ');
        c.out << line << d.depth << "\n";
        found = true;
    }
    // Only a queue asked for by name can be missing; an empty list for a whole queue manager is
    // still a success.
    if (one && !found) {
        c.err << "mqstandin depth: no local queue '" << a.positional[1] << "' on " << a.positional[0]
              << ".\n";
        return kOwnFaults;
    }
    return 0;
}

// Declared ahead because the table below points to Help, while Help itself walks through that
// table.
int Help(Context& c, const Args&);

// Built on the first call and shared afterwards. Each spec lists the flags with a value, the plain
// flags, and the least and greatest number of positional arguments. Some options are listed just
// so that real command lines are accepted, such as -q of crtmqm, which no handler looks at. A new
// command needs a row here, and then help shows it too.
const std::vector<Command>& Commands() {
    static const std::vector<Command> commands = {
        {"crtmqm",
         "crtmqm [-c Text] [-d DefXmitQ] [-h MaxHandles] [-lc | -ll] [-ld LogPath] [-lf LogFilePages] "
         "[-lp LogPrimaryFiles] [-ls LogSecondaryFiles] [-q] [-u DeadQ] [-z] QMgrName",
         {{"-c", "-d", "-h", "-ld", "-lf", "-lp", "-ls", "-u", "-g", "-x", "-t"},
          {"-lc", "-ll", "-q", "-z"},
          1,
          1},
         kRcBadArguments,
         &Crtmqm},
        {"strmqm", "strmqm [-c] [-z] QMgrName", {{}, {"-c", "-z"}, 1, 1}, kRcBadArguments, &Strmqm},
        {"endmqm",
         "endmqm [-c | -w | -i | -p] [-z] QMgrName",
         {{}, {"-c", "-w", "-i", "-p", "-z"}, 1, 1},
         kRcBadArguments,
         &Endmqm},
        {"dltmqm", "dltmqm [-z] QMgrName", {{}, {"-z"}, 1, 1}, kRcBadArguments, &Dltmqm},
        {"runmqsc",
         "runmqsc [-e] [-v] [-w WaitTime] [QMgrName]   (MQSC commands on standard input)",
         {{"-w"}, {"-e", "-v"}, 0, 1},
         kMqscNotRun,
         &Runmqsc},
        {"strmqcsv", "strmqcsv [-a] QMgrName", {{}, {"-a"}, 1, 1}, kRcError, &Strmqcsv},
        {"endmqcsv", "endmqcsv [-c | -i] QMgrName", {{}, {"-c", "-i"}, 1, 1}, kRcError, &Endmqcsv},
        {"runmqlsr",
         "runmqlsr -t tcp [-p Port] [-i IPAddr] [-b Backlog] -m QMgrName",
         {{"-t", "-p", "-i", "-b", "-m"}, {}, 0, 0},
         kRcError,
         &Runmqlsr},
        {"endmqlsr", "endmqlsr [-w] -m QMgrName", {{"-m"}, {"-w"}, 0, 0}, kRcError, &Endmqlsr},
        {"dspmq", "dspmq [-m QMgrName]", {{"-m"}, {}, 0, 0}, kRcBadArguments, &Dspmq},
        {"chlstatus",
         "mqstandin chlstatus QMgrName ChannelName Status [--last-msg]",
         {{}, {"--last-msg"}, 3, 3},
         kOwnUsage,
         &Chlstatus},
        {"depth", "mqstandin depth QMgrName [QueueName]", {{}, {}, 1, 2}, kOwnUsage, &Depth},
        {"help", "mqstandin help", {{}, {}, 0, 0}, kOwnUsage, &Help},
    };
    return commands;
}

int Help(Context& c, const Args&) {
    c.out << "mqstandin: the project's stand-in for IBM MQ (a queue manager is one SQLite file).\n"
          << "Data directory: " << c.dataDir << " (set MQSTANDIN_DATA to change it).\n"
          << "Called as one of the MQ command names (links in bin/mqbin/) or as 'mqstandin COMMAND ...':\n";
    for (const Command& cmd : Commands()) c.out << "  " << cmd.usage << "\n";
    c.out
        << "chlstatus sets a channel's stored status as the MQAI inquiry reports it (INACTIVE removes it);\n"
           "--last-msg also stamps its last message with now. depth lists the local queues and their "
           "depths.\n";
    return 0;
}

}  // namespace

// Turns the path a program was started by into a command name, so that a link called strmqm acts
// as that command. "C:\mq\runmqsc.EXE" gives "runmqsc". Only the extension is compared without
// case; the name keeps its own, and the table is searched with case.
std::string CommandNameFromProgram(std::string_view argv0) {
    // either separator, and without the ".exe" a Windows program is started by
    std::size_t slash = argv0.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1));
    // A name of four characters or fewer is kept, so ".exe" alone does not become empty.
    if (name.size() > 4) {
        std::string ext = name.substr(name.size() - 4);
        for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".exe") name.resize(name.size() - 4);
    }
    return name;
}

int RunControlCommand(std::string_view name, const std::vector<std::string>& args, std::istream& in,
                      std::ostream& out, std::ostream& err) {
    // Both spellings lead to the ordinary help entry, so no separate path is needed.
    if (name == "--help" || name == "-h") name = "help";
    for (const Command& cmd : Commands()) {
        if (name != cmd.name) continue;
        Context c{in, out, err, DataDirectory()};
        // A request for help anywhere among the arguments wins before parsing, so it works even
        // when the rest of the line is incomplete.
        for (const std::string& a : args)
            if (a == "--help" || a == "-?") {
                out << "Usage: " << cmd.usage << "\n";
                return 0;
            }
        Args parsed;
        std::string error;
        // Wrong arguments end here with the command's own exit code, so the handlers may rely on
        // the promised number of positional arguments and index them without checking, up to the
        // minimum in the spec.
        if (!Parse(args, cmd.spec, parsed, error)) {
            err << cmd.name << ": " << error << "\nUsage: " << cmd.usage << "\n";
            return cmd.usageExit;
        }
        return cmd.run(c, parsed);
    }
    err << "mqstandin: unknown command '" << name << "'; 'mqstandin help' lists them.\n";
    return kOwnUsage;
}

}  // namespace mqstandin
