#pragma once
// What stationctl needs to drive the queue manager control and the channel monitor without a window,
// built as the console builds it at start-up: prompt, console stand-in, logs, registry, MQ library,
// monitor. Shared by `stationctl mq` and `stationctl run --with-mq`.
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cli/CliPrompt.h"
#include "log/AuxLog.h"
#include "mqcontrol/ChannelMonitor.h"
#include "mqcontrol/MqConsole.h"
#include "mqcontrol/MqLibrary.h"
#include "mqcontrol/NetworkAlarm.h"
#include "mqcontrol/QueueManagerControl.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

namespace cli {

// The console's part without a window: a posted status is shown at once, as a time-stamped text on
// stdout; the buttons, the cursor and the timers have nothing to change here.
class CliConsole final : public mqcontrol::MqConsole {
  public:
    explicit CliConsole(const platform::Clock& clock) : clock_(clock) {}
    void PostChannelStatus(int code) override;
    void ShowChannelStatus(int code, std::string_view text) override;
    void EnableControl(int, bool) override {}
    void SetWaitCursor(bool) override {}
    void StopExchangeTimers() override {}
    void SetRunState(std::string_view text) override;
    void ClearAutoStart() override {}

    // The last status code posted, if any.
    std::optional<int> LastCode();

    mqcontrol::ChannelMonitor* monitor = nullptr;

  private:
    const platform::Clock& clock_;
    std::mutex lock_;
    std::optional<int> lastCode_;
};

struct MqSession {
    // `answer` answers the stop question; `interval` is the time between two monitoring cycles.
    MqSession(CliPrompt::Answer answer, std::chrono::seconds interval);

    // Loads the MQ library as a start does; false after telling the operator.
    bool LoadLibrary();

    // The scripts' directory: `given`, else MQHostDir of VOZUririv.ini; ends with the separator.
    // Empty after a message on stderr when neither names one.
    static std::string ResolveMqHostDir(const std::optional<std::string>& given);

    // A queue manager control over this session, running the scripts of `mqHostDir` with their output
    // appended to `scriptLog`.
    std::unique_ptr<mqcontrol::QueueManagerControl> Control(const std::string& mqHostDir,
                                                            const std::string& scriptLog);

    const platform::Clock& clock;
    CliPrompt prompt;
    CliConsole console;
    logs::AuxLog log;
    platform::Registry registry;
    mqcontrol::MqLibrary library;
    mqcontrol::DetachedLauncher launcher;
    mqcontrol::ChannelMonitor monitor;
};

}  // namespace cli
