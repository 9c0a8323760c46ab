#pragma once
// The channel monitor: while the queue manager runs, a thread inquires every monitored channel once a
// cycle, posts the result to the console, restarts channels that are down and raises the network
// alarm when they stay down. It talks to the console only by posting status codes; the console shows
// them through OnChannelStatus on its own thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "log/AuxLog.h"
#include "mqcontrol/MonitorLists.h"
#include "mqcontrol/MqAdmin.h"
#include "mqcontrol/MqConsole.h"
#include "mqcontrol/MqLibrary.h"
#include "mqcontrol/NetworkAlarm.h"
#include "mqcontrol/ProgramLauncher.h"
#include "mqcontrol/Semaphore.h"
#include "platform/Clock.h"
#include "platform/OperatorPrompt.h"
#include "platform/Registry.h"

namespace mqcontrol {

inline constexpr int kCheckNoQueueManager = -1;
inline constexpr int kCheckNoConnection = -10;

// The monitor's waits; tests shorten them.
struct MonitorTiming {
    std::chrono::milliseconds cycle{20000};    // between two cycles
    int stopPolls = 30;                        // StopMonitor looks this many times for the end
    std::chrono::milliseconds stopPoll{1000};  // between two looks
};

// What decides about the network alarm; it outlives monitor threads, and only a queue manager start
// resets it.
struct AlarmState {
    int failureCount = 0;
    std::uint32_t lastFailureTick = 0;  // milliseconds, wrapping as a 32-bit tick count does
    int alarmCount = 0;                 // alarm decisions since the queue manager was started
    int countdown = 60;
};

// What the monitor uses and does not own; everything must outlive the monitor.
struct MonitorServices {
    const MqLibrary& library;
    logs::AuxLog& log;
    const platform::Clock& clock;
    platform::OperatorPrompt& prompt;
    const platform::Registry& registry;
    MqConsole& console;
    ProgramLauncher& launcher;  // the alarm command and the command server's start
};

struct MonitorOptions {
    MonitorTiming timing;
    AlarmCommand alarmCommand;  // empty: the automatic choice of NetworkAlarm
    std::string mqBinDir;       // where strmqcsv is (ending with the separator); empty: on PATH
};

class ChannelMonitor {
  public:
    ChannelMonitor(MonitorServices services, MonitorOptions options);
    ChannelMonitor(const ChannelMonitor&) = delete;
    ChannelMonitor& operator=(const ChannelMonitor&) = delete;
    // Stops a monitor still running and waits for it.
    ~ChannelMonitor();
    // The auxiliary log the monitor writes, for the queue manager's start and stop.
    logs::AuxLog& Log() const { return services_.log; }

    // Reads the registry settings (see mqcontrol::ReadMonitorSettings); 0, -10, -20 or -30.
    int ReadMonitorSettings();

    // Starts the monitor thread (reading the settings first when no queue manager is known). A
    // monitor that already runs is left as it is.
    void StartMonitor();
    // Asks the thread to stop and waits for its end at most stopPolls looks. Its cycle may still be
    // running afterwards; WaitForMonitorEnd waits for that.
    void StopMonitor();
    // Waits until the thread has ended, however long its last cycle takes (asking it to stop first if
    // nobody has); at once when none runs.
    void WaitForMonitorEnd();
    bool MonitorRunning() const { return thread_.joinable() && !ended_.load(); }

    // One monitoring cycle. Returns 0, kCheckNoQueueManager (after telling the operator) or
    // kCheckNoConnection (after posting 300).
    int CheckChannels();

    // The console's handler of a posted status code: composes the text and icon under the status
    // lock and shows them.
    void OnChannelStatus(int code);

    // Back to no failures, no alarms and the full countdown, as at a queue manager start.
    void ResetAlarmState() { alarm_ = AlarmState{}; }

    MqAdmin& Admin() { return admin_; }
    MonitorLists& Lists() { return lists_; }
    const AlarmState& Alarm() const { return alarm_; }
    std::string QueueManagerName() const;
    std::vector<ChannelStatus> StatusTable() const;
    std::vector<std::string> DownList() const;

  private:
    void Run();
    // Counts a down channel towards the alarm; false when the cycle must leave its loop.
    bool CountFailure();
    void RaiseAlarm();

    MonitorServices services_;
    MonitorOptions options_;
    MonitorLists lists_;
    MqAdmin admin_;
    NetworkAlarm networkAlarm_;
    AlarmState alarm_;
    Semaphore stop_{0, 1};
    Semaphore running_{0, 1000};
    std::thread thread_;
    std::atomic<bool> ended_{false};
    bool stopRequested_ = false;
};

}  // namespace mqcontrol
