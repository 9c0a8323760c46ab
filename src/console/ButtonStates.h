#pragma once
// Which of the console's buttons each event enables and disables, as one table: the console offers
// the run controls only after the queue manager is started, and takes away "退出" and "配置" while
// anything runs.
#include <array>
#include <optional>

#include "mqcontrol/MqConsole.h"

namespace console {

enum class ConsoleEvent {
    StartUp,
    QueueManagerStarted,  // applied by the queue manager control
    QueueManagerStopped,  // applied by the queue manager control
    AutoRunPressed,
    StopConfirmed,
    DuringUpload,
    AfterUpload,
    DuringDownload,
    AfterDownload,
    ReloadFailed,
};

// The buttons in the table's column order.
inline constexpr std::array<int, 9> kStateButtons = {
    mqcontrol::kAutoRunButton, mqcontrol::kStopRunButton,  mqcontrol::kSettingsButton,
    mqcontrol::kUploadButton,  mqcontrol::kDownloadButton, mqcontrol::kMqAdminButton,
    mqcontrol::kExitButton,    mqcontrol::kStartMqButton,  mqcontrol::kStopMqButton};

// For each button of kStateButtons: enabled, disabled, or left as it is.
using ButtonStateRow = std::array<std::optional<bool>, kStateButtons.size()>;

// The row of an event.
const ButtonStateRow& ButtonStates(ConsoleEvent event);

}  // namespace console
