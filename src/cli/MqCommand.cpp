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
#include "platform/Registry.h"
#include "settings/AssistDirs.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: stationctl mq start [--mq-host-dir DIR] [--script-log FILE]\n"
    "       stationctl mq stop [--yes] [--mq-host-dir DIR] [--script-log FILE]\n"
    "       stationctl mq status\n"
    "       stationctl mq monitor [--interval SECONDS]\n"
    "\n"
    "The queue manager control of the console without its window, in the station's home (the current\n"
    "directory).\n"
    "\n"
    "start     runs st.sh in MQHostDir, waits up to a minute for the queue manager named in the\n"
    "          registry to accept a connection, and shows its channels once\n"
    "stop      asks, then runs sd.sh in MQHostDir (waiting at most 120 s) and shows the queue\n"
    "          manager's state; --yes answers the question with yes\n"
    "status    one monitoring cycle: inquires every channel of the registry, sends a start command\n"
    "          to each channel that is down (and starts the command server when it is not running),\n"
    "          and prints the status text\n"
    "monitor   the channel monitor: a cycle every 20 s (--interval), restarting channels and raising\n"
    "          the network alarm when they stay down, until SIGINT or SIGTERM\n"
    "\n"
    "  --mq-host-dir DIR  the scripts' directory (default: MQHostDir of config/VOZUririv.ini beside\n"
    "                     the program, or in $STATION_MODULE_DIR)\n"
    "  --script-log FILE  append the scripts' output to FILE (default: standard error)\n"
    "  --yes              answer the stop question with yes (without it a terminal is asked)\n"
    "  --interval SECONDS seconds between two monitoring cycles (default 20)\n"
    "\n"
    "The queue manager and channels come from the registry file ($STATION_REGISTRY, else\n"
    "config/registry.ini beside the program), the MQ library from $STATION_MQ_LIBRARY (default: the\n"
    "stand-in beside the program); strmqcsv is looked up on PATH. The network alarm goes to the command\n"
    "in $STATION_ALARM_COMMAND (program and arguments separated by blanks; the message is added as the\n"
    "last argument), else to `wall` when someone is logged in, else to the system log (`logger`).\n"
    "Log lines: log/mon/ and log/sta/ beside the program.\n"
    "\n"
    "Exit status: 0 done (status: every channel runs), 1 the queue manager did not answer, a script\n"
    "failed, or (status) a channel is down or the queue manager or its command server is not running,\n"
    "2 usage error, incomplete registry, MQ library missing, or not confirmed.\n";

int UsageError(const std::string& text) {
    std::fprintf(stderr, "stationctl mq: %s\n(stationctl mq --help tells more)\n", text.c_str());
    return kExitUsage;
}

struct Options {
    std::string action;
    std::optional<std::string> mqHostDir;
    std::string scriptLog = "/dev/stderr";
    bool yes = false;
    int intervalSeconds = 20;
};

int ExitForStatus(std::optional<int> code) {
    if (!code) return kExitUsage;
    return *code == mqcontrol::kStatusAllRunning ? kExitOk : kExitFaults;
}

int StartOrStop(const Options& o, MqSession& s) {
    if (o.mqHostDir && o.mqHostDir->empty()) return UsageError("--mq-host-dir needs a directory");
    std::string hostDir = MqSession::ResolveMqHostDir(o.mqHostDir);
    if (hostDir.empty()) return kExitUsage;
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
        return r == mqcontrol::kStartNoAnswer ? kExitFaults : kExitUsage;
    }
    // the closing look at the queue manager needs what the console has read and loaded by then
    s.monitor.ReadMonitorSettings();
    if (!s.LoadLibrary()) PrintErr("(the queue manager's state cannot be shown)");
    int r = control.StopQueueManager();
    if (r == mqcontrol::kStopDeclined) return kExitUsage;
    return r == 0 ? kExitOk : kExitFaults;
}

int Status(MqSession& s) {
    if (s.monitor.ReadMonitorSettings() < 0) return kExitUsage;
    if (!s.LoadLibrary()) return kExitUsage;
    if (s.monitor.CheckChannels() == mqcontrol::kCheckNoQueueManager) return kExitUsage;
    return ExitForStatus(s.console.LastCode());
}

int Monitor(MqSession& s) {
    if (s.monitor.ReadMonitorSettings() < 0) return kExitUsage;
    if (!s.LoadLibrary()) return kExitUsage;
    CatchStopSignals();
    s.monitor.StartMonitor();
    while (!StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    PrintErr("stopping the channel monitor ...");
    s.monitor.StopMonitor();
    s.monitor.WaitForMonitorEnd();
    return kExitOk;
}

int Run(const std::vector<std::string>& args) {
    if (args.empty() || WantsHelp(args)) {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? kExitUsage : kExitOk;
    }
    Options o;
    o.action = args[0];
    if (o.action != "start" && o.action != "stop" && o.action != "status" && o.action != "monitor")
        return UsageError("unknown action '" + o.action + "' (start, stop, status or monitor)");
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        const bool startStop = o.action == "start" || o.action == "stop";
        if (a == "--yes" && o.action == "stop") {
            o.yes = true;
        } else if (a == "--mq-host-dir" && startStop) {
            o.mqHostDir = value();
            if (!o.mqHostDir || o.mqHostDir->empty()) return UsageError("--mq-host-dir needs a directory");
        } else if (a == "--script-log" && startStop) {
            auto v = value();
            if (!v || v->empty()) return UsageError("--script-log needs a file");
            o.scriptLog = *v;
        } else if (a == "--interval" && o.action == "monitor") {
            auto v = value();
            if (!v || v->empty() || v->size() > 5 ||
                v->find_first_not_of("0123456789") != std::string::npos || std::stoi(*v) == 0)
                return UsageError("--interval needs a number of seconds (1 to 99999)");
            o.intervalSeconds = std::stoi(*v);
        } else {
            return UsageError("unknown argument '" + a + "' for " + o.action);
        }
    }

    MqSession s(o.yes ? CliPrompt::Answer::Yes : CliPrompt::Answer::Terminal,
                std::chrono::seconds(o.intervalSeconds));
    if (o.action == "status") return Status(s);
    if (o.action == "monitor") return Monitor(s);
    return StartOrStop(o, s);
}

CommandRegistrar registrar("mq", "starts and stops the queue manager, watches its channels (MQ control)",
                           &Run);

}  // namespace
}  // namespace cli
