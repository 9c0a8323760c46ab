#pragma once
// The console window: the station's status, its counters, today's log lines and processed files,
// and the buttons that start and stop automatic running, run one pass by hand, open the settings and
// the MQ configuration, and start and stop the queue manager. Everything but the channel monitor runs
// on this window's thread; a pass runs to its end inside its handler, so passes never overlap.
#include <QDialog>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "app/QtPrompt.h"
#include "console/ButtonStates.h"
#include "console/ConsoleFeeds.h"
#include "console/PassRunner.h"
#include "log/AuxLog.h"
#include "mqcontrol/ChannelMonitor.h"
#include "mqcontrol/MqConsole.h"
#include "mqcontrol/MqLibrary.h"
#include "mqcontrol/ProgramLauncher.h"
#include "mqcontrol/QueueManagerControl.h"
#include "platform/Clock.h"
#include "platform/OperatorPrompt.h"
#include "platform/Registry.h"
#include "settings/SystemSettings.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

// What the console works with and does not own; everything must outlive the console.
struct ConsoleServices {
    settings::Station& station;
    platform::OperatorPrompt& prompt;
    const platform::Clock& clock;
    platform::Registry& registry;
    logs::AuxLog& auxLog;  // "mon", "sta" and "cfg" lines beside the program
    mqcontrol::MqLibrary& library;
    mqcontrol::ProgramLauncher& launcher;
    console::PassRunner& passes;
    mqcontrol::MonitorOptions monitorOptions;
    // Waits, library and script output of the queue manager control; its directories are the
    // settings' MQHostDir and HomeDir of the moment.
    mqcontrol::MqControlContext mqControl;
};

class ConsoleDialog final : public QDialog, public mqcontrol::MqConsole {
    Q_OBJECT

  public:
    static constexpr unsigned kStartupTimerId = 0;
    static constexpr unsigned kRefreshTimerId = 10000;
    static constexpr unsigned kSendTimerId = 20000;
    static constexpr unsigned kReceiveTimerId = 30000;
    static constexpr int kLogListCap = 1000;
    static constexpr int kFileListCap = 1000;
    // The about entry of the system menu; its commands 16 to 31 open the about box.
    static constexpr unsigned kAboutCommand = 0x0010;

    // Builds the window and runs the start-up: settings, lists, the first refresh, the timers, the
    // shared directories and the channel monitor's settings. Failures are told and do not stop it.
    explicit ConsoleDialog(ConsoleServices services, QWidget* parent = nullptr);
    ~ConsoleDialog() override;

    bool Sending() const { return sending_; }
    bool Receiving() const { return receiving_; }
    int AutoStart() const { return autoStart_; }
    int TimeSlot() const { return timeSlot_; }
    const console::ConsoleFeeds& Feeds() const { return feeds_; }
    mqcontrol::ChannelMonitor& Monitor() { return *monitor_; }

    // mqcontrol::MqConsole
    void PostChannelStatus(int code) override;
    void ShowChannelStatus(int icon, std::string_view text) override;
    void EnableControl(int id, bool enabled) override;
    void SetWaitCursor(bool shown) override;
    void StopExchangeTimers() override;
    void SetRunState(std::string_view text) override;
    void ClearAutoStart() override;

  public slots:
    // Every timer of the console: refresh, send, receive, and the one tick of the start-up timer.
    void OnTimer(unsigned id);
    void RunSendPass();
    void RunReceivePass();
    void RefreshLogList();
    void RefreshFileList();
    void ShowRecordDetails();
    // A command of the window's menu: the about entry opens the about box.
    void OnSysCommand(unsigned command);

    void OnAutoRun();
    void OnStopRun();
    void OnSettings();
    void OnUpload();
    void OnDownload();
    void OnMqAdmin();
    void OnStartMq();
    void OnStopMq();

    // The exit guard: refuses while a pass runs; otherwise releases the MQ library and closes.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildLayout();
    void StartUp();
    void Apply(console::ConsoleEvent event);
    void Arm(QTimer* timer, int milliseconds);
    // True when the console may close now; tells the operator why not otherwise.
    bool MayClose();
    mqcontrol::QueueManagerControl MakeControl();
    void ShowCounters();
    logs::LogContext Logs() const;

    ConsoleServices services_;
    settings::Station& station_;
    platform::OperatorPrompt& prompt_;

    bool sending_ = false;
    bool receiving_ = false;
    int autoStart_ = 0;
    int timeSlot_ = 0;
    bool closing_ = false;
    console::ConsoleFeeds feeds_;
    WaitCursor waitCursor_;

    std::map<int, QPushButton*> buttons_;
    QLineEdit* statusLine_ = nullptr;
    QLabel* statusIcon_ = nullptr;
    QPlainTextEdit* statusBox_ = nullptr;
    QListWidget* logList_ = nullptr;
    QTreeWidget* fileList_ = nullptr;
    QTreeWidgetItem* selectionMark_ = nullptr;
    std::map<int, QLineEdit*> counters_;
    QTimer* startupTimer_ = nullptr;
    QTimer* refreshTimer_ = nullptr;
    QTimer* sendTimer_ = nullptr;
    QTimer* receiveTimer_ = nullptr;

    std::unique_ptr<mqcontrol::ChannelMonitor> monitor_;
};

}  // namespace app
