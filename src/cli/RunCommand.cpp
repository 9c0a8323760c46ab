// stationctl run: automatic running without a window, as the console's "自动运行" button: the passes
// of the run mode at once, then on their timers, until SIGINT or SIGTERM.
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/MqSession.h"
#include "cli/PassSupport.h"
#include "cli/StopSignal.h"
#include "console/RunMode.h"
#include "platform/Gbk.h"
#include "platform/Process.h"
#include "platform/ServiceNotify.h"

namespace cli {
namespace {

constexpr const char* kDescription =
    "Automatic running in the current directory (the station's home), as the console's 自动运行 button.\n"
    "The settings are loaded as the console loads them; UpDownMode of config/config.ini chooses the\n"
    "passes: 0 a send pass and a receive pass at once, then every uPutElapse / uGetElapse milliseconds;\n"
    "1 send passes only; 2 receive passes only. A timer that falls due while a pass runs fires once\n"
    "when the pass has ended. SIGINT (Ctrl-C) or SIGTERM stops the timers; a pass that runs ends after\n"
    "the flat file or receipt in hand (the rest waits for the next start) and gives its lock back.\n"
    "The status of each pass is printed as the console shows it. A pass whose lock (run/send.lock,\n"
    "run/receive.lock) another pass of its kind holds is skipped for that tick, as the console skips\n"
    "it, with a line naming the holder.\n";

constexpr const char* kFooter =
    "Exit status: 0 stopped by a signal, 1 the settings could not be loaded or the queue manager did\n"
    "not answer, 2 usage error, an UpDownMode other than 0, 1 and 2 (参数设置错误), or (--with-mq) an\n"
    "incomplete registry or a missing MQ library.\n";

using Steady = std::chrono::steady_clock;

// A status line on the terminal and, under a service manager, as the service's status.
void Status(const platform::Clock& clock, const std::string& gbk) {
    // The terminal line takes the GBK text as it is, while the service manager's status has to be
    // UTF-8 and is converted.
    PrintOut(TimeOfDay(clock) + " " + gbk);
    platform::NotifyServiceManager("STATUS=" + platform::GbkToUtf8(gbk));
}

// A console timer: due every `interval`, ticks missed while a pass ran do not pile up.
struct Timer {
    bool armed = false;
    std::chrono::milliseconds interval{0};
    Steady::time_point next;

    // The first tick is due one whole interval from now, not at once. A setting of 5, 0 or less
    // becomes 10 ms, and Fired depends on the interval being above zero.
    void Arm(int ms) {
        armed = true;
        interval = std::chrono::milliseconds(std::max(ms, 10));  // the shortest interval a timer keeps
        next = Steady::now() + interval;
    }
    // A timer that was never armed is never due, so a run mode without sends or receives needs no
    // extra test in the loop.
    bool Due(Steady::time_point now) const { return armed && now >= next; }
    // Moves the due time on in whole intervals until it lies ahead, which keeps the rhythm and
    // drops missed ticks: with an interval of 1000, next at 5000 and now at 7300, it goes to 8000.
    // Call it for an armed timer only, as an interval of 0 would loop for ever.
    void Fired(Steady::time_point now) {
        while (next <= now) next += interval;
    }
};

int Run(bool withMq) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each status line shows at once, also through a pipe
    settings::Station station;
    if (LoadStation(station, "run") != 0) return kExitFaults;
    // A mode without a plan is not refused here but takes a default RunPlan; the test for neither
    // sends nor receives further down turns it away.
    const console::RunPlan plan =
        console::RunPlanOf(station.Settings.UpDownMode).value_or(console::RunPlan{});
    const bool sends = plan.sends, receives = plan.receives;
    const platform::Clock& clock = platform::DefaultClock();
    // Done before the queue manager starts, so a stop requested during a successful start skips
    // the passes and still reaches stopQueueManager.
    CatchStopSignals();

    // the queue manager first, as an operator presses 启动MQ before 自动运行
    std::unique_ptr<MqSession> mq;
    // Declared after the session it works over, so that it is destroyed first.
    std::unique_ptr<mqcontrol::QueueManagerControl> control;
    // With a mode that runs no pass the queue manager is not started, so the error return for a
    // bad mode has nothing to stop.
    if (withMq && (sends || receives)) {
        mq = std::make_unique<MqSession>(CliPrompt::Answer::Yes, std::chrono::seconds(20));
        std::string hostDir = MqSession::ResolveMqHostDir(std::nullopt);
        if (hostDir.empty()) return kExitUsage;
        control = mq->Control(hostDir, platform::kCallersStandardError);
        // A queue manager that was started but gave no answer is a fault at run time, status 1;
        // other failures of the start count as set-up errors, status 2.
        if (int r = control->StartQueueManager(); r != 0)
            return r == mqcontrol::kStartNoAnswer ? kExitFaults : kExitUsage;
    }
    // Does nothing without --with-mq, because control is then empty.
    auto stopQueueManager = [&] {
        if (control) control->StopQueueManager();
    };

    PrintOut(TimeOfDay(clock) + " " + console::kRunStartedText);
    if (!sends && !receives) {
        PrintErr(std::string("提示: ") + console::kBadModeText);
        std::fprintf(stderr, "stationctl run: UpDownMode must be 0, 1 or 2 in config/config.ini\n");
        return kExitUsage;
    }
    // the settings are loaded and the queue manager answers: from here on the service does its work
    platform::NotifyServiceManager("READY=1\nSTATUS=" + platform::GbkToUtf8(console::kRunStartedText));

    // One set of services serves all passes of the run.
    upload::PassServices services(station, clock);
    // No waiting time is passed, so a held lock makes the pass skip this tick. The result is not
    // looked at: a failed pass does not end the run, and the next tick tries again.
    auto send = [&] {
        Status(clock, console::kSendingText);
        RunSendPass(station, services);
        Status(clock, console::kSentText);
    };
    auto receive = [&] {
        Status(clock, console::kReceivingText);
        RunReceivePass(station, services);
        Status(clock, console::kReceivedText);
    };
    Timer sendTimer, receiveTimer;
    // The first passes run directly, before a timer is armed, so the intervals count from the end
    // of both: with uPutElapse 60000 and first passes that take 12 s, the next send is due 72 s
    // after the start.
    if (sends && !StopRequested()) send();
    if (receives && !StopRequested()) receive();
    if (sends) sendTimer.Arm(station.Settings.uPutElapse);
    if (receives) receiveTimer.Arm(station.Settings.uGetElapse);
    PrintOut(TimeOfDay(clock) + " " + console::kWaitingText);
    std::fflush(stdout);

    // Passes run on this one thread, so a send and a receive of this process cannot overlap. The
    // 50 ms sleep bounds how late a due timer or a stop is noticed while idle.
    while (!StopRequested()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        Steady::time_point now = Steady::now();
        if (sendTimer.Due(now) && !StopRequested()) {
            send();
            // Takes the time after the pass, not the one read before it, so ticks that passed
            // during a long send are dropped.
            sendTimer.Fired(Steady::now());
        }
        // Read again because the send may have taken long; a receive that fell due meanwhile then
        // runs in this round.
        now = Steady::now();
        if (receiveTimer.Due(now) && !StopRequested()) {
            receive();
            receiveTimer.Fired(Steady::now());
        }
        std::fflush(stdout);
    }
    // Sent before the queue manager is stopped, so the service manager already knows of the
    // shutdown while that takes its time.
    platform::NotifyServiceManager("STOPPING=1");
    PrintOut(TimeOfDay(clock) + " " + console::kRunStoppedText);
    // Comes after the loop, when no pass is running any more, so the queue manager is not taken
    // away from a pass at work.
    stopQueueManager();
    return kExitOk;
}

RunFn Define(CLI::App& app) {
    // Held by the returned handler as well, since the flag is parsed after Define has returned.
    auto withMq = std::make_shared<bool>(false);
    app.description(kDescription);
    app.footer(kFooter);
    app.add_flag(
        "--with-mq", *withMq,
        "first start the queue manager as the console's 启动MQ does (st.sh in MQHostDir, then the "
        "channel monitor), and on SIGINT/SIGTERM stop the monitor and the queue manager as 停止MQ does "
        "(sd.sh) after the running pass; see stationctl mq --help");
    return [withMq] { return Run(*withMq); };
}

const CommandRegistrar kRegistrar("run", "automatic running by UpDownMode and the intervals, until stopped",
                                  &Define);

}  // namespace
}  // namespace cli
