#pragma once
// Starting and stopping the local queue manager from the console ("启动MQ", "停止MQ", and the
// automatic start): the control scripts, the MQ library, the wait for the queue manager, the
// console's buttons and the channel monitor.
//
// The scripts run with the process's working directory set to MQHostDir, as they expect; that is
// process-wide, so every end of a start or stop sets it back to HomeDir.
#include <chrono>
#include <string>

#include "mqcontrol/ChannelMonitor.h"
#include "mqcontrol/MqConsole.h"
#include "mqcontrol/MqLibrary.h"
#include "platform/OperatorPrompt.h"

namespace mqcontrol {

struct MqControlContext {
    std::string
        mqHostDir;  // MQHostDir: where the scripts are (ending with the separator; relative: in homeDir)
    std::string homeDir;      // HomeDir: the working directory between starts and stops
    std::string libraryPath;  // the MQ library file; empty: MqLibrary::Candidates()
    int connectAttempts = 60;
    std::chrono::milliseconds connectRetry{1000};
    std::chrono::milliseconds scriptTimeout{120000};
    std::string scriptOutputFile;  // where the scripts' output goes (appended); empty: nowhere
};

// Results of StartQueueManager; the settings' own codes (-10, -20, -30) pass through.
inline constexpr int kStartLibraryMissing = -40;
inline constexpr int kStartNoQueueManagerName = -50;
inline constexpr int kStartNoAnswer = -60;
// Results of StopQueueManager.
inline constexpr int kStopDeclined = -1;
inline constexpr int kStopScriptFailed = -2;

class QueueManagerControl {
  public:
    // Everything must outlive this object; the monitor must use `library`.
    QueueManagerControl(MqControlContext context, MqLibrary& library, ChannelMonitor& monitor,
                        MqConsole& console, platform::OperatorPrompt& prompt);

    // Runs "st.bat", waits until the queue manager accepts a connection, switches the buttons to
    // "started" and starts the monitor. Returns 0; the settings' code when the registry is
    // incomplete; kStartLibraryMissing; kStartNoQueueManagerName; or kStartNoAnswer after the last
    // attempt. Every failure has been told to the operator.
    int StartQueueManager();

    // Asks the operator, then stops the timers and the monitor, runs "sd.bat", switches the buttons to
    // "stopped", shows the queue manager's state once more and unloads the MQ library. Returns 0,
    // kStopDeclined when the answer was not Yes (nothing changed), or kStopScriptFailed when "sd.bat"
    // could not run or overran (the stop went on all the same).
    int StopQueueManager();

    // For the console's exit: releases the MQ library, after waiting for a monitor that still runs.
    void ReleaseLibrary();

    const MqControlContext& Context() const { return context_; }

  private:
    MqControlContext context_;
    MqLibrary& library_;
    ChannelMonitor& monitor_;
    MqConsole& console_;
    platform::OperatorPrompt& prompt_;
};

}  // namespace mqcontrol
