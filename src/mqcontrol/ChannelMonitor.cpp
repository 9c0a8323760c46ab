#include "mqcontrol/ChannelMonitor.h"

#include "mqcontrol/MonitorSettings.h"

namespace mqcontrol {
namespace {

constexpr const char* kMon = "mon";

// A failure counts only when it comes more than 2 s (not the next channel of the same cycle) and
// less than 30 s (the next cycle, not a later one) after the last counted one.
constexpr std::uint32_t kSameCycleMs = 2000;
constexpr std::uint32_t kNextCycleMs = 30000;
constexpr int kFailuresForAlarm = 3;
constexpr int kFullSpeedAlarms = 10;
constexpr int kSlowCountdown = 60;

}  // namespace

ChannelMonitor::ChannelMonitor(MonitorServices services, MonitorOptions options)
    : services_(services),
      options_(std::move(options)),
      admin_(services_.library, lists_, services_.log, services_.launcher, options_.mqBinDir),
      networkAlarm_(options_.alarmCommand, services_.launcher) {}

ChannelMonitor::~ChannelMonitor() {
    if (!thread_.joinable()) return;
    if (!stopRequested_) stop_.Release();
    thread_.join();
}

int ChannelMonitor::ReadMonitorSettings() {
    return mqcontrol::ReadMonitorSettings(services_.registry, services_.prompt, services_.log, lists_);
}

std::string ChannelMonitor::QueueManagerName() const {
    std::lock_guard<std::mutex> g(lists_.statusLock);
    return lists_.queueManagerName;
}

std::vector<ChannelStatus> ChannelMonitor::StatusTable() const {
    std::lock_guard<std::mutex> g(lists_.statusLock);
    return lists_.statusTable;
}

std::vector<std::string> ChannelMonitor::DownList() const {
    std::lock_guard<std::mutex> g(lists_.statusLock);
    return lists_.downList;
}

void ChannelMonitor::StartMonitor() {
    if (QueueManagerName().empty()) ReadMonitorSettings();
    if (thread_.joinable()) {
        if (!stopRequested_) return;
        thread_.join();  // the last stop gave up waiting; its cycle ends before a new thread begins
    }
    stop_.TryAcquire();  // the token an earlier stop left
    stopRequested_ = false;
    ended_ = false;
    // Counted as running before the thread exists, so a stop that comes at once cannot mistake a
    // thread that has not begun yet for one that has ended.
    running_.Release();
    thread_ = std::thread([this] { Run(); });
}

void ChannelMonitor::Run() {
    for (;;) {
        CheckChannels();
        if (stop_.AcquireFor(options_.timing.cycle)) break;
    }
    stop_.Release();
    // A stop looking for the end holds the token for a moment only; waiting a little for it keeps
    // that look from hiding this end.
    running_.AcquireFor(std::chrono::milliseconds(1000));
    ended_ = true;
}

void ChannelMonitor::StopMonitor() {
    stopRequested_ = true;
    stop_.Release();
    bool ended = false;
    for (int i = 0; i < options_.timing.stopPolls; ++i) {
        if (!running_.TryAcquire()) {
            ended = true;
            break;
        }
        running_.Release();
        std::this_thread::sleep_for(options_.timing.stopPoll);
    }
    if (ended && thread_.joinable()) thread_.join();
}

void ChannelMonitor::WaitForMonitorEnd() {
    if (!thread_.joinable()) return;
    if (!stopRequested_) {
        stopRequested_ = true;
        stop_.Release();
    }
    thread_.join();
}

int ChannelMonitor::CheckChannels() {
    MqConsole& console = services_.console;
    const std::string qmgr = QueueManagerName();
    if (qmgr.empty()) {
        services_.prompt.Notify("未找到要监控的队列管理器。", "", platform::PromptIcon::None);
        return kCheckNoQueueManager;
    }
    if (admin_.ConnectQueueManager(qmgr) != 0) {
        console.PostChannelStatus(kStatusNoQueueManager);
        return kCheckNoConnection;
    }
    std::size_t channels = 0;
    {
        std::lock_guard<std::mutex> g(lists_.statusLock);
        lists_.downList.clear();
        channels = lists_.statusTable.size();
    }
    for (std::size_t i = 0; i < channels; ++i) {
        std::string name;
        {
            std::lock_guard<std::mutex> g(lists_.statusLock);
            if (i >= lists_.statusTable.size()) break;  // the settings were read again meanwhile
            name = lists_.statusTable[i].name;
        }
        if (admin_.InquireChannelStatus(name) == 0) continue;
        if (!admin_.CommandServerRunning()) break;
        {
            std::lock_guard<std::mutex> g(lists_.statusLock);
            lists_.downList.push_back(name);
        }
        services_.log.WriteAuxLog(kMon, "发现通道[%s]断", name.c_str());
        if (!CountFailure()) break;
    }
    std::vector<std::string> down = DownList();
    if (down.empty()) {
        alarm_.failureCount = 0;
        console.PostChannelStatus(admin_.CommandServerRunning() ? kStatusAllRunning : kStatusNoCommandServer);
    } else {
        console.PostChannelStatus(kStatusSomeDown);
        for (const auto& name : down) admin_.StartChannel(name);
    }
    admin_.DisconnectQueueManager();
    return 0;
}

bool ChannelMonitor::CountFailure() {
    const auto now = static_cast<std::uint32_t>(services_.clock.TickCount());
    ++alarm_.failureCount;
    if (alarm_.failureCount == 1) {
        alarm_.lastFailureTick = now;
    } else {
        const std::uint32_t since = now - alarm_.lastFailureTick;
        if (since > kSameCycleMs && since < kNextCycleMs) {
            alarm_.lastFailureTick = now;
        } else {
            --alarm_.failureCount;
            // After a gap the count starts over from this failure; keeping the old tick would leave
            // every later cycle "too late", and a channel that stays down would never raise the alarm.
            if (since >= kNextCycleMs) alarm_.lastFailureTick = now;
        }
    }
    if (alarm_.failureCount < kFailuresForAlarm) return true;

    ++alarm_.alarmCount;
    services_.log.WriteAuxLog(kMon, "报警倒计数[%d]", alarm_.countdown);
    if (alarm_.alarmCount > kFullSpeedAlarms) {
        // after the first alarms only every 60th decision alarms, about once an hour
        if (--alarm_.countdown != 0) {
            alarm_.failureCount = 0;
            return false;
        }
        alarm_.countdown = kSlowCountdown;
        services_.log.WriteAuxLog(kMon, "慢速后报警一次。");
    }
    RaiseAlarm();
    return true;
}

void ChannelMonitor::RaiseAlarm() {
    services_.log.WriteAuxLog(kMon, "网络有问题.");
    if (int e = networkAlarm_.Raise(); e != 0)
        services_.log.WriteAuxLog(kMon, "报警命令无法运行,错误代码:%d", e);
    alarm_.failureCount = 0;
}

void ChannelMonitor::OnChannelStatus(int code) {
    std::string text;
    {
        std::lock_guard<std::mutex> g(lists_.statusLock);
        text = StatusText(code, lists_.statusTable);
    }
    services_.console.ShowChannelStatus(StatusIcon(code), text);
}

}  // namespace mqcontrol
