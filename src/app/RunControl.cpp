// Run control of the console: the timers, the passes with their status texts and flags, and the
// buttons that start, stop and run them.
#include <QPushButton>
#include <QTimer>

#include "app/ConsoleDialog.h"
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
    SetRunState("正在发送...");
    sending_ = true;
    const settings::SystemSettings copy = station_.Settings;
    services_.passes.SendPass(station_, copy);
    sending_ = false;
    SetRunState("发送完毕，正在等待...");
}

void ConsoleDialog::RunReceivePass() {
    SetRunState("正在接收...");
    receiving_ = true;
    const settings::SystemSettings copy = station_.Settings;
    services_.passes.ReceivePass(station_, copy);
    receiving_ = false;
    SetRunState("接收完毕，正在等待...");
}

void ConsoleDialog::OnAutoRun() {
    Apply(ConsoleEvent::AutoRunPressed);
    SetRunState("系统开始运行,正在等待 ... ");
    const std::string& mode = station_.Settings.UpDownMode;
    if (mode == "0") {
        RunSendPass();
        RunReceivePass();
        Arm(sendTimer_, station_.Settings.uPutElapse);
        Arm(receiveTimer_, station_.Settings.uGetElapse);
    } else if (mode == "1") {
        RunSendPass();
        Arm(sendTimer_, station_.Settings.uPutElapse);
    } else if (mode == "2") {
        RunReceivePass();
        Arm(receiveTimer_, station_.Settings.uGetElapse);
    } else {
        // the buttons stay as they are: "停止" leads back
        prompt_.Notify("参数设置错误", "提示", platform::PromptIcon::None);
        return;
    }
    SetRunState("正在等待 ... ");
}

void ConsoleDialog::OnStopRun() {
    if (!prompt_.Ask("是否要停止上载（下载）", "提示", platform::PromptIcon::Warning, true)) return;
    StopExchangeTimers();
    Apply(ConsoleEvent::StopConfirmed);
    SetRunState("系统已经停止，准备就绪...");
}

void ConsoleDialog::OnUpload() {
    Apply(ConsoleEvent::DuringUpload);
    RunSendPass();
    Apply(ConsoleEvent::AfterUpload);
}

void ConsoleDialog::OnDownload() {
    Apply(ConsoleEvent::DuringDownload);
    RunReceivePass();
    Apply(ConsoleEvent::AfterDownload);
}

void ConsoleDialog::OnSettings() {
    settings::SettingsDialog dialog(station_, prompt_, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // running timers keep their intervals until automatic running is started again
    station_.Settings = {};
    if (settings::LoadSettings(station_, prompt_) != 0) {
        prompt_.Notify("初始化系统失败,请查看系统日志", "警告", platform::PromptIcon::Warning);
        Apply(ConsoleEvent::ReloadFailed);
    }
}

void ConsoleDialog::OnMqAdmin() {
    zezodeve::SetupContext context{prompt_, services_.auxLog, services_.clock, services_.registry,
                                   services_.mqControl.scriptOutputFile};
    zezodeve::MqConfigDialog dialog(station_, context, this);
    dialog.exec();
}

}  // namespace app
