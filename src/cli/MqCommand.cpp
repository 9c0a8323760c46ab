// stationctl mq: the queue manager's start and stop as the console's "启动MQ" and "停止MQ" do them,
// one monitoring cycle, and the channel monitor without a window.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/Command.h"
#include "cli/MqSession.h"
#include "cli/StopSignal.h"
#include "log/AuxLog.h"
#include "log/TimeText.h"
#include "mqcontrol/ChannelMonitor.h"
#include "mqcontrol/MonitorSettings.h"
#include "mqcontrol/MqConsole.h"
#include "mqcontrol/MqLibrary.h"
#include "mqcontrol/NetworkAlarm.h"
#include "mqcontrol/QueueManagerControl.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/OperatorPrompt.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "settings/AssistDirs.h"

namespace cli {
namespace {

constexpr const char* kDescription =
    "The queue manager control of the console without its window, in the station's home (the current\n"
    "directory).\n";

constexpr const char* kFooter =
    "The queue manager and channels come from the registry file ($STATION_REGISTRY, else\n"
    "config/registry.ini beside the program), the MQ library from $STATION_MQ_LIBRARY (default: IBM MQ's\n"
    "libmqm_r.so, libmqic_r.so with STATION_MQ_MODE=client, on the search path or in /opt/mqm/lib64,\n"
    "else the stand-in installed with the program); strmqcsv is looked up on PATH. The network alarm\n"
    "goes to the command in $STATION_ALARM_COMMAND (program and arguments separated by blanks; the\n"
    "message is added as the last argument), else to `wall` when someone is logged in, else to the\n"
    "system log (`logger`).\n"
    "Log lines: log/mon/ and log/sta/ beside the program.\n"
    "\n"
    "Exit status: 0 done (status: every channel runs), 1 the queue manager did not answer, a script\n"
    "failed, or (status) a channel is down or the queue manager or its command server is not running,\n"
    "2 usage error, incomplete registry, MQ library missing, or not confirmed.\n";

struct Options {
    std::string action;
    std::optional<std::string> mqHostDir;
    // Unless --script-log replaces it, this value sends the scripts' output to standard error.
    std::string scriptLog = platform::kCallersStandardError;
    bool yes = false;
    // Only `mq monitor` has an option for this; the other actions build their session with 20.
    int intervalSeconds = 20;
};

// Turns the last status code posted to the console into an exit status: kStatusAllRunning gives 0,
// another code gives 1, and no code at all, meaning that no status was reported, gives 2.
int ExitForStatus(std::optional<int> code) {
    if (!code) return kExitUsage;
    return *code == mqcontrol::kStatusAllRunning ? kExitOk : kExitFaults;
}

// Serves both script actions. Any action other than "start" is treated as a stop, which holds
// because Run takes out "status" and "monitor" first.
int StartOrStop(const Options& o, MqSession& s) {
    std::string hostDir = MqSession::ResolveMqHostDir(o.mqHostDir);
    if (hostDir.empty()) return kExitUsage;
    // The owner must stay in scope for the whole function, since `control` is only a reference
    // into it.
    auto controlOwner = s.Control(hostDir, o.scriptLog);
    mqcontrol::QueueManagerControl& control = *controlOwner;

    if (o.action == "start") {
        int r = control.StartQueueManager();
        if (r == 0) {
            // the monitor's first cycle shows the channels; watching them is `mq monitor`'s work
            s.monitor.StopMonitor();
            s.monitor.WaitForMonitorEnd();
            return kExitOk;
        }
        // Only a queue manager that did not answer counts as a fault (1); the other failures to
        // start end as 2, together with usage and setup errors.
        return r == mqcontrol::kStartNoAnswer ? kExitFaults : kExitUsage;
    }
    // the closing look at the queue manager needs what the console has read and loaded by then
    s.monitor.ReadMonitorSettings();
    // Neither unreadable settings nor a library that fails to load ends the stop: the script can
    // still run, and only the display of the state afterwards suffers.
    if (!s.LoadLibrary()) PrintErr("(the queue manager's state cannot be shown)");
    int r = control.StopQueueManager();
    // A declined question has to be told apart before the general test, or it would be reported as
    // a failed script (1) and not as not confirmed (2).
    if (r == mqcontrol::kStopDeclined) return kExitUsage;
    return r == 0 ? kExitOk : kExitFaults;
}

// Runs a single cycle in the calling thread. Settings come first, then the library, and
// CheckChannels last because it needs both; a failure in any of them exits with 2 before a status
// code is looked at.
int Status(MqSession& s) {
    if (s.monitor.ReadMonitorSettings() < 0) return kExitUsage;
    if (!s.LoadLibrary()) return kExitUsage;
    if (s.monitor.CheckChannels() == mqcontrol::kCheckNoQueueManager) return kExitUsage;
    return ExitForStatus(s.console.LastCode());
}

int Monitor(MqSession& s) {
    if (s.monitor.ReadMonitorSettings() < 0) return kExitUsage;
    if (!s.LoadLibrary()) return kExitUsage;
    // Installed before the monitor starts, so that a signal arriving during the start already
    // leads to the orderly stop below.
    CatchStopSignals();
    // The monitor works in the background while this thread only polls the stop flag, so a signal
    // is noticed after about 50 ms.
    s.monitor.StartMonitor();
    while (!StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PrintErr("stopping the channel monitor ...");
    s.monitor.StopMonitor();
    // StopMonitor only requests the end. Waiting for it keeps the session, whose library, log and
    // console the monitor uses, alive until the last cycle is over.
    s.monitor.WaitForMonitorEnd();
    return kExitOk;
}

// CLI11 takes an empty result as accepted and other text as the error message. `what` is captured
// as a bare pointer, so pass string literals or text that outlives the parsing.
CLI::Validator NotEmpty(const char* what) {
    return CLI::Validator([what](std::string& v) { return v.empty() ? "needs " + std::string(what) : ""; },
                          "");
}

// The session is built here, after parsing, because its prompt and timing depend on the options.
// --yes exists only for `stop`, so the other actions always get the terminal prompt.
int Run(const Options& o) {
    MqSession s(o.yes ? CliPrompt::Answer::Yes : CliPrompt::Answer::Terminal,
                std::chrono::seconds(o.intervalSeconds));
    if (o.action == "status") return Status(s);
    if (o.action == "monitor") return Monitor(s);
    return StartOrStop(o, s);
}

// The options live in a shared_ptr that the callbacks and the returned function copy, so they
// survive the end of this function.
RunFn Define(CLI::App& app) {
    auto o = std::make_shared<Options>();
    app.description(kDescription);
    app.footer(kFooter);
    // Exactly one action per call; this is what guarantees that `action` is set when Run reads it.
    app.require_subcommand(1);
    CLI::App* start = app.add_subcommand(
        "start",
        "runs st.sh in MQHostDir, waits up to a minute for the queue manager named in the registry to "
        "accept a connection, and shows its channels once");
    CLI::App* stop = app.add_subcommand(
        "stop",
        "asks, then runs sd.sh in MQHostDir (waiting at most 120 s) and shows the queue manager's state");
    CLI::App* status = app.add_subcommand(
        "status",
        "one monitoring cycle: inquires every channel of the registry, sends a start command to each "
        "channel that is down (and starts the command server when it is not running), and prints "
        "the status text");
    CLI::App* monitor = app.add_subcommand(
        "monitor",
        "the channel monitor: a cycle every 20 s (--interval), restarting channels and raising the "
        "network alarm when they stay down, until SIGINT or SIGTERM");
    // Both subcommands write to the same two fields, which is harmless since only one of them can
    // be given.
    for (CLI::App* action : {start, stop}) {
        action
            ->add_option(
                "--mq-host-dir", o->mqHostDir,
                "the scripts' directory (default: MQHostDir of config/VOZUririv.ini beside the program, "
                "or in $STATION_MODULE_DIR)")
            ->type_name("DIR")
            ->check(NotEmpty("a directory"));
        action
            ->add_option("--script-log", o->scriptLog,
                         "append the scripts' output to FILE (default: standard error)")
            ->type_name("FILE")
            ->check(NotEmpty("a file"));
    }
    stop->add_flag("--yes", o->yes, "answer the stop question with yes (without it a terminal is asked)");
    monitor
        ->add_option("--interval", o->intervalSeconds, "seconds between two monitoring cycles (default 20)")
        ->type_name("SECONDS")
        ->check(WholeNumber(1, 99999, "a number of seconds (1 to 99999)"));
    // The subcommand's own name becomes the action, so renaming one means changing the comparisons
    // in Run and StartOrStop too. `action` is captured by value because the loop variable is gone
    // when the callback runs.
    for (CLI::App* action : {start, stop, status, monitor})
        action->callback([o, action] { o->action = action->get_name(); });
    return [o] { return Run(*o); };
}

CommandRegistrar registrar("mq", "starts and stops the queue manager, watches its channels (MQ control)",
                           &Define);

}  // namespace
}  // namespace cli
