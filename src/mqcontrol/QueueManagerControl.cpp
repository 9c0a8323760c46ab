/*
 * Starts and stops the queue manager together with the channel monitor and the console's buttons.
 * A start loads the library, runs the start script, proves by a trial connection that the queue
 * manager answers, and only then starts the monitor. A stop ends the monitor and runs the stop
 * script, and unloads the library last. The monitor calls through the same library, so its last
 * cycle must be over before any unload.
 */
#include "mqcontrol/QueueManagerControl.h"

#include <thread>

#include "log/HVLog.h"
#include "mqcontrol/MonitorSettings.h"
#include "mqcontrol/MqScript.h"
#include "platform/FileSystem.h"

namespace mqcontrol {
namespace {

struct ButtonState {
    int id;
    bool enabled;
};

// Both tables name the same nine controls with opposite states, so a switch leaves none behind
// from the other state. Exit is disabled while the queue manager runs, which makes the operator
// stop it first.
constexpr ButtonState kStartedButtons[] = {
    {kStopMqButton, true},   {kStartMqButton, false}, {kMqAdminButton, false},
    {kAutoRunButton, true},  {kUploadButton, true},   {kSettingsButton, true},
    {kDownloadButton, true}, {kStopRunButton, true},  {kExitButton, false},
};

constexpr ButtonState kStoppedButtons[] = {
    {kStartMqButton, true},   {kStopMqButton, false},  {kMqAdminButton, true},
    {kAutoRunButton, false},  {kUploadButton, false},  {kSettingsButton, false},
    {kDownloadButton, false}, {kStopRunButton, false}, {kExitButton, true},
};

template <std::size_t N>
void SetButtons(MqConsole& console, const ButtonState (&states)[N]) {
    for (const auto& s : states) console.EnableControl(s.id, s.enabled);
}

// Tied to a scope so that the early returns in StartQueueManager also restore the cursor.
class WaitCursor {
  public:
    explicit WaitCursor(MqConsole& console) : console_(console) { console_.SetWaitCursor(true); }
    ~WaitCursor() { console_.SetWaitCursor(false); }

  private:
    MqConsole& console_;
};

// The scripts' directory as the working directory until the scope ends, HomeDir afterwards.
class InMqHostDir {
  public:
    InMqHostDir(const std::string& mqHostDir, std::string homeDir) : homeDir_(std::move(homeDir)) {
        platform::SetCurrentDirectory(mqHostDir);
    }
    ~InMqHostDir() { platform::SetCurrentDirectory(homeDir_); }

  private:
    std::string homeDir_;
};

// A relative MQHostDir names a directory of the home; once the working directory has moved there it
// would name another, so it is made absolute first.
MqControlContext Resolved(MqControlContext context) {
    std::string& dir = context.mqHostDir;
    // With home "/opt/hv", "mq/" becomes "/opt/hv/mq/". An absolute or empty directory stays as it
    // is, and so does a relative one when no home is known.
    if (!dir.empty() && dir.front() != platform::kPathSep && !context.homeDir.empty()) {
        std::string home = context.homeDir;
        if (home.back() != platform::kPathSep) home += platform::kPathSep;
        dir = home + dir;
    }
    return context;
}

}  // namespace

QueueManagerControl::QueueManagerControl(MqControlContext context, MqLibrary& library,
                                         ChannelMonitor& monitor, MqConsole& console,
                                         platform::OperatorPrompt& prompt)
    : context_(Resolved(std::move(context))),
      library_(library),
      monitor_(monitor),
      console_(console),
      prompt_(prompt) {}

int QueueManagerControl::StartQueueManager() {
    using platform::PromptIcon;
    // Comes first, so a failure here returns before the library, the console or the queue manager
    // is touched.
    if (int r = monitor_.ReadMonitorSettings(); r < 0) return r;
    // A start that fails later leaves the library loaded, and the next attempt skips this step.
    if (!library_.Loaded()) {
        if (library_.Load(context_.libraryPath) != 0) {
            // The operator's message names only mqm.dll; the log says which files were tried and why.
            monitor_.Log().WriteAuxLog("sta", "load MQ library failed: %s", library_.LastError().c_str());
            prompt_.Notify(Format("加载MQ动态链接库%s失败。", kMqLibraryDisplayName), "",
                           PromptIcon::Warning);
            return kStartLibraryMissing;
        }
    }
    console_.ClearAutoStart();
    monitor_.ResetAlarmState();

    WaitCursor cursor(console_);
    InMqHostDir inHostDir(context_.mqHostDir, context_.homeDir);
    MqScriptRunner scripts(context_.mqHostDir, prompt_, context_.scriptTimeout, context_.scriptOutputFile);
    // The script is only started, not awaited, so the connection attempts below decide whether the
    // start succeeded.
    scripts.RunMqScript("st.bat");

    // This value stands if connectAttempts is below 1: the loop is skipped and the start ends with
    // kStartNoAnswer.
    int last = kConnectFailed;
    bool connected = false;
    for (int attempt = 1; attempt <= context_.connectAttempts; ++attempt) {
        // The name is read anew for each attempt, and an empty one ends the start at once because
        // retrying cannot help.
        const std::string qmgr = monitor_.QueueManagerName();
        if (qmgr.empty()) {
            prompt_.Notify(kNoRegistryText, "", PromptIcon::Error);
            return kStartNoQueueManagerName;
        }
        last = monitor_.Admin().ConnectQueueManager(qmgr);
        if (last == 0) {
            // The connection was only a test. MqAdmin holds a single handle, which has to be free
            // before the monitor starts its own cycles.
            monitor_.Admin().DisconnectQueueManager();
            connected = true;
            break;
        }
        // There is no pause after the last attempt: 5 attempts wait 4 times.
        if (attempt < context_.connectAttempts) std::this_thread::sleep_for(context_.connectRetry);
    }
    if (!connected) {
        if (last == kConnectNoName) {
            prompt_.Notify(kNoRegistryText, "", PromptIcon::Error);
            return kStartNoQueueManagerName;
        }
        prompt_.Notify("MQ启动失败，请稍后再试。", "", PromptIcon::Error);
        return kStartNoAnswer;
    }
    SetButtons(console_, kStartedButtons);
    monitor_.StartMonitor();
    return 0;
}

int QueueManagerControl::StopQueueManager() {
    // Asked before anything changes, so a refusal leaves the monitor, the timers and the buttons
    // as they were.
    if (!prompt_.Ask("是否要停止MQ队列（注：停止队列需等待一定时间）", "提示", platform::PromptIcon::Warning))
        return kStopDeclined;
    // Timers go first so that no automatic exchange begins while the queue manager is going down.
    console_.StopExchangeTimers();
    console_.SetRunState("系统已经停止...");

    int result = 0;
    {
        // The inner scope restores the cursor and the home directory before the library is
        // unloaded.
        WaitCursor cursor(console_);
        monitor_.StopMonitor();
        InMqHostDir inHostDir(context_.mqHostDir, context_.homeDir);
        MqScriptRunner scripts(context_.mqHostDir, prompt_, context_.scriptTimeout,
                               context_.scriptOutputFile);
        // A failed or overrunning script is only remembered; the rest of the stop still runs, and
        // the caller gets kStopScriptFailed at the end.
        if (scripts.RunMqScriptAndWait("sd.bat") != 0) result = kStopScriptFailed;
        SetButtons(console_, kStoppedButtons);
        // The last cycle of the monitor may outlast StopMonitor's wait; the connection and the
        // library are used by one cycle at a time and must not go away under it.
        monitor_.WaitForMonitorEnd();
        // One last check on the calling thread. It has to follow the wait, as the monitor's cycle
        // would share the connection, and precede Unload, which empties the entry points.
        monitor_.CheckChannels();
    }
    // This also forgets an adopted table, so the next StartQueueManager goes through Load.
    library_.Unload();
    return result;
}

void QueueManagerControl::ReleaseLibrary() {
    // The wait comes first because Unload clears the entry points a running cycle would still
    // call.
    monitor_.WaitForMonitorEnd();
    library_.Unload();
}

}  // namespace mqcontrol
