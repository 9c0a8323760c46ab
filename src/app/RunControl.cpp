// Run control of the console: the timers, the passes with their status texts and flags, and the
// buttons that start, stop and run them.
#include <QPushButton>
#include <QTimer>

#include "app/ConsoleDialog.h"
#include "console/RunMode.h"
#include "settings/LoadSettings.h"
#include "settings/gui/SettingsDialog.h"
#include "zezodeve/gui/MqConfigDialog.h"

namespace app {

void ConsoleDialog::OnTimer(unsigned id) {
    if (id == kRefreshTimerId) {
        RefreshLogList();
        RefreshFileList();
    } else if (id == kSendTimerId) {
        RunSendPass();
    } else if (id == kReceiveTimerId) {
        RunReceivePass();
    }
    if (id == kStartupTimerId) {
        // stopped first: a message box of the start must not let this tick come round again
        startupTimer_->stop();
        if (autoStart_ != 0) OnStartMq();
    }
}

void ConsoleDialog::RunSendPass() {
    SetRunState(console::kSendingText);
    sending_ = true;
    const settings::SystemSettings copy = station_.Settings;
    services_.passes.SendPass(station_, copy);
    sending_ = false;
    SetRunState(console::kSentText);
}

void ConsoleDialog::RunReceivePass() {
    SetRunState(console::kReceivingText);
    receiving_ = true;
    const settings::SystemSettings copy = station_.Settings;
    services_.passes.ReceivePass(station_, copy);
    receiving_ = false;
    SetRunState(console::kReceivedText);
}

void ConsoleDialog::OnAutoRun() {
    Apply(console::ConsoleEvent::AutoRunPressed);
    SetRunState(console::kRunStartedText);
    const std::optional<console::RunPlan> plan = console::RunPlanOf(station_.Settings.UpDownMode);
    if (!plan) {
        // the buttons stay as they are: "停止" leads back
        prompt_.Notify(console::kBadModeText, "提示", platform::PromptIcon::None);
        return;
    }
    if (plan->sends) RunSendPass();
    if (plan->receives) RunReceivePass();
    if (plan->sends) Arm(sendTimer_, station_.Settings.uPutElapse);
    if (plan->receives) Arm(receiveTimer_, station_.Settings.uGetElapse);
    SetRunState(console::kWaitingText);
}

void ConsoleDialog::OnStopRun() {
    if (!prompt_.Ask("是否要停止上载（下载）", "提示", platform::PromptIcon::Warning, true)) return;
    StopExchangeTimers();
    Apply(console::ConsoleEvent::StopConfirmed);
    SetRunState(console::kRunStoppedText);
}

void ConsoleDialog::OnUpload() {
    Apply(console::ConsoleEvent::DuringUpload);
    RunSendPass();
    Apply(console::ConsoleEvent::AfterUpload);
}

void ConsoleDialog::OnDownload() {
    Apply(console::ConsoleEvent::DuringDownload);
    RunReceivePass();
    Apply(console::ConsoleEvent::AfterDownload);
}

void ConsoleDialog::OnSettings() {
    settings::SettingsDialog dialog(station_, prompt_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // running timers keep their intervals until automatic running is started again
    station_.Settings = {};
    if (settings::LoadSettings(station_, prompt_) != 0) {
        prompt_.Notify("初始化系统失败,请查看系统日志", "警告", platform::PromptIcon::Warning);
        Apply(console::ConsoleEvent::ReloadFailed);
    }
}

void ConsoleDialog::OnMqAdmin() {
    zezodeve::SetupContext context{prompt_, services_.auxLog, services_.clock, services_.registry,
                                   services_.mqControl.scriptOutputFile};
    zezodeve::MqConfigDialog dialog(station_, context, this);
    dialog.exec();
}

}  // namespace app
