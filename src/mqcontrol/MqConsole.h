#pragma once
// What the queue manager control needs of the console window: its buttons, the status area at the
// top, the wait cursor, the run-state line, the exchange timers and the automatic-start request. The
// console implements this; stationctl and the tests have their own.
#include <string_view>

namespace mqcontrol {

// The console's controls by dialog control number.
enum ControlId : int {
    kExitButton = 2,         // "退出"
    kAutoRunButton = 1001,   // "自动运行"
    kStopRunButton = 1002,   // "停止"
    kSettingsButton = 1003,  // "配置"
    kUploadButton = 1004,    // "上载"
    kDownloadButton = 1005,  // "下载"
    kStartMqButton = 1014,   // "启动MQ"
    kStopMqButton = 1015,    // "停止MQ"
    kStatusIcon = 1019,      // the icon of the "MQ状态" box
    kMqAdminButton = 1032,   // "MQ管理"
    kStatusBox = 1053,       // the multi-line status text
};

// Icons of the status area.
inline constexpr int kIconGreen = 137;
inline constexpr int kIconRed = 138;

// The window message the monitor posts; its first parameter is a status code.
inline constexpr unsigned kWmUser = 0x0400;
inline constexpr unsigned WM_CHANNEL_STATUS = kWmUser + 0x451;

class MqConsole {
  public:
    virtual ~MqConsole() = default;

    // Called by the monitor thread (and once per stop by the console's own thread) with a status
    // code; must not block. The console answers on its own thread by calling
    // ChannelMonitor::OnChannelStatus with the code.
    virtual void PostChannelStatus(int code) = 0;
    // Shows an icon in control 1019 and a text (GBK, CR LF between lines) in the status box 1053.
    virtual void ShowChannelStatus(int icon, std::string_view text) = 0;
    virtual void EnableControl(int id, bool enabled) = 0;
    virtual void SetWaitCursor(bool shown) = 0;
    // Stops the send and receive timers, so no automatic pass starts.
    virtual void StopExchangeTimers() = 0;
    // The run-state line (control 1000).
    virtual void SetRunState(std::string_view text) = 0;
    // Clears the console's automatic-start request, so its start-up timer does not start again.
    virtual void ClearAutoStart() = 0;
};

}  // namespace mqcontrol
