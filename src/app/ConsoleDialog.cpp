/*
 * Runs the operator's console: start-up loads the settings, fills both lists and arms the refresh
 * and start-up timers, and each refresh moves new log lines and file records from feeds_ into the
 * widgets. The channel monitor answers through the MqConsole methods, and its status codes are
 * queued to the window's thread before they are handled. Queue manager commands use a control
 * object built for that one command. Closing by button, Esc or window box passes through reject(),
 * which can refuse.
 */
#include "app/ConsoleDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <climits>

#include "app/AboutDialog.h"
#include "app/StationIcons.h"
#include "gui/GuiText.h"
#include "settings/AssistDirs.h"
#include "settings/LoadSettings.h"

namespace app {
namespace {

struct Column {
    const char16_t* heading;
    int width;  // pixels
};

// RefreshFileList fills its cells and ShowRecordDetails its labels in this same order, so a column
// added or moved here must change in all three places.
constexpr Column kFileColumns[] = {
    {u"文件名", 200}, {u"处理类型", 60}, {u"创建时间", 100}, {u"处理时间", 60}, {u"处理情况", 80},
};

constexpr const char* kLoadFailedText = "初始化系统失败,请查看系统日志";
constexpr const char* kLoadFailedCaption = "警告";
constexpr const char* kUnknownQueueManager =
    "队列管理器状态未知。\r\n点击“启动”按钮后才能检查队列管理器状态。";

QString Multiline(std::string_view gbk) {
    QString text = gui::FromGbk(gbk);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

}  // namespace

ConsoleDialog::ConsoleDialog(ConsoleServices services, QWidget* parent)
    : QDialog(parent),
      services_(std::move(services)),
      station_(services_.station),
      prompt_(services_.prompt) {
    // The layout comes first because StartUp writes through widget and timer pointers that are
    // null until then; the monitor must also exist before StartUp reads its settings.
    BuildLayout();
    monitor_ = std::make_unique<mqcontrol::ChannelMonitor>(
        mqcontrol::MonitorServices{services_.library, services_.auxLog, services_.clock, prompt_,
                                   services_.registry, *this, services_.launcher},
        services_.monitorOptions);
    StartUp();
}

ConsoleDialog::~ConsoleDialog() {
    // the monitor posts to this window: it ends before the window goes
    monitor_.reset();
}

void ConsoleDialog::StartUp() {
    // Old values are cleared first; a failed load is only reported, and start-up goes on with
    // whatever the station then holds.
    station_.Settings = {};
    if (settings::LoadSettings(station_, prompt_) != 0)
        prompt_.Notify(kLoadFailedText, kLoadFailedCaption, platform::PromptIcon::Warning);

    setWindowTitle(ProgramTitle() + QStringLiteral("-[") + gui::FromGbk(station_.Settings.SystemName) +
                   QStringLiteral("]"));

    fileList_->setColumnCount(static_cast<int>(std::size(kFileColumns)));
    QStringList headings;
    for (const Column& c : kFileColumns) headings << QString::fromUtf16(c.heading);
    fileList_->setHeaderLabels(headings);
    for (int i = 0; i < static_cast<int>(std::size(kFileColumns)); ++i)
        fileList_->header()->resizeSection(i, kFileColumns[i].width);

    buttons_[mqcontrol::kStopRunButton]->setEnabled(false);
    SetRunState("系统准备就绪...");

    feeds_.Reset();
    RefreshLogList();
    RefreshFileList();
    Arm(refreshTimer_, station_.Settings.uLogElapse);

    settings::ReadAssistDirs(station_);
    monitor_->ReadMonitorSettings();
    statusBox_->setPlainText(Multiline(kUnknownQueueManager));

    settings::AutoStartSettings start = settings::ReadAutoStart(station_);
    autoStart_ = start.AutoStart;
    timeSlot_ = start.TimeSlot;
    // Seconds become milliseconds: 30 gives 30000. Zero or less gives 0, which Arm raises to 10,
    // and from 2147483 (INT_MAX / 1000) up the interval is held at INT_MAX so that the product
    // cannot overflow.
    Arm(startupTimer_, timeSlot_ <= 0 ? 0 : (timeSlot_ >= INT_MAX / 1000 ? INT_MAX : timeSlot_ * 1000));
}

void ConsoleDialog::Apply(console::ConsoleEvent event) {
    const console::ButtonStateRow& row = console::ButtonStates(event);
    // An empty entry leaves its button as it is. Row and kStateButtons are matched by index, so
    // their orders must agree.
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i]) EnableControl(console::kStateButtons[i], *row[i]);
}

void ConsoleDialog::Arm(QTimer* timer, int milliseconds) {
    // as the platform's timers: nothing fires faster than every 10 ms, however short the interval
    timer->start(std::max(milliseconds, 10));
}

logs::LogContext ConsoleDialog::Logs() const {
    return settings::LogContextOf(station_, services_.clock);
}

// ---- console feeds ----

void ConsoleDialog::RefreshLogList() {
    for (const std::string& line : feeds_.ReadNewLogLines(Logs())) {
        logList_->insertItem(0, gui::FromGbk(line));
        // New lines enter at the top, so the bottom one is dropped past the cap; takeItem gives up
        // ownership, hence the delete.
        if (logList_->count() > kLogListCap) delete logList_->takeItem(logList_->count() - 1);
    }
}

void ConsoleDialog::RefreshFileList() {
    for (const logs::ProcessRecord& r : feeds_.ReadNewRecords(Logs())) {
        auto* row = new QTreeWidgetItem(QStringList{gui::FromGbk(r.FileName), gui::FromGbk(r.ProcessType),
                                                    gui::FromGbk(r.CreatedTime),
                                                    gui::FromGbk(r.ProcessedTime), gui::FromGbk(r.Result)});
        fileList_->insertTopLevelItem(0, row);
        if (fileList_->topLevelItemCount() > kFileListCap) {
            QTreeWidgetItem* last = fileList_->takeTopLevelItem(fileList_->topLevelItemCount() - 1);
            // The mark points at a row it does not own, so it is cleared when that row is dropped;
            // otherwise ShowRecordDetails would read freed memory.
            if (last == selectionMark_) selectionMark_ = nullptr;
            delete last;
        }
    }
    ShowCounters();
}

void ConsoleDialog::ShowCounters() {
    const std::pair<int, int> shown[] = {
        {1027, feeds_.Upload().total},   {1028, feeds_.Upload().success},   {1029, feeds_.Upload().failure},
        {1024, feeds_.Download().total}, {1025, feeds_.Download().success}, {1026, feeds_.Download().failure},
    };
    for (auto [id, value] : shown) counters_[id]->setText(QString::number(value));
}

void ConsoleDialog::ShowRecordDetails() {
    static const char* const kLabels[] = {"文件名 ：", "处理类型：", "创建时间：",
                                          "处理时间"
                                          "：",
                                          "处理情况："};
    // The text is put together in GBK, which the prompt decodes again. With no marked row the five
    // labels appear without values.
    std::string text;
    for (int column = 0; column < 5; ++column) {
        if (column) text += '\n';
        text += kLabels[column];
        if (selectionMark_) text += gui::ToGbk(selectionMark_->text(column));
    }
    prompt_.Notify(text, "文件发送发送情况", platform::PromptIcon::None);
}

// The zero timer opens the box from the event loop once the double-click has been delivered, so no
// modal loop runs inside the filter. The event itself is still passed on.
bool ConsoleDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == fileList_->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // the press before it has moved the selection, as a double-click on a row does
        QTimer::singleShot(0, this, &ConsoleDialog::ShowRecordDetails);
    }
    return QDialog::eventFilter(watched, event);
}

// ---- the queue manager's side of the console ----

void ConsoleDialog::PostChannelStatus(int code) {
    // The code is captured by value because the caller does not wait. With this window as context,
    // calls still queued when it is destroyed are dropped.
    QMetaObject::invokeMethod(
        this, [this, code] { monitor_->OnChannelStatus(code); }, Qt::QueuedConnection);
}

void ConsoleDialog::ShowChannelStatus(int icon, std::string_view text) {
    statusIcon_->setPixmap(StationPixmap(icon, std::min(statusIcon_->width(), statusIcon_->height())));
    statusIcon_->setProperty("iconId", icon);
    statusBox_->setPlainText(Multiline(text));
}

void ConsoleDialog::EnableControl(int id, bool enabled) {
    // Uses find, not operator[], so an id without a button is ignored and adds no null entry.
    auto it = buttons_.find(id);
    if (it != buttons_.end()) it->second->setEnabled(enabled);
}

void ConsoleDialog::SetWaitCursor(bool shown) {
    waitCursor_.Show(shown);
}

void ConsoleDialog::StopExchangeTimers() {
    sendTimer_->stop();
    receiveTimer_->stop();
}

void ConsoleDialog::SetRunState(std::string_view text) {
    statusLine_->setText(gui::FromGbk(text));
    // a pass holds this thread: show the text before it starts
    statusLine_->repaint();
}

void ConsoleDialog::ClearAutoStart() {
    autoStart_ = 0;
}

// Fills in a copy, so the context in services_ stays unchanged. It dereferences monitor_, which
// must therefore exist.
mqcontrol::QueueManagerControl ConsoleDialog::MakeControl() {
    mqcontrol::MqControlContext context = services_.mqControl;
    context.mqHostDir = settings::GetMQHostDir(station_);
    context.homeDir = station_.HomeDir;
    return mqcontrol::QueueManagerControl(context, services_.library, *monitor_, *this, prompt_);
}

void ConsoleDialog::OnStartMq() {
    MakeControl().StartQueueManager();
}

void ConsoleDialog::OnStopMq() {
    MakeControl().StopQueueManager();
}

// ---- system menu, about box and exit ----

void ConsoleDialog::contextMenuEvent(QContextMenuEvent* event) {
    // the window's own menu cannot be extended here: the about entry sits on the window's context menu
    QMenu menu(this);
    QAction* about = menu.addAction(gui::FromGbk("关于 HarvoComMQPutGet(&A)..."));
    if (menu.exec(event->globalPos()) == about) OnSysCommand(kAboutCommand);
}

void ConsoleDialog::OnSysCommand(unsigned command) {
    // The low four bits are masked off: 0x0013 becomes 0x0010 and opens the box, 0x0020 does not.
    if ((command & 0xFFF0) == kAboutCommand) {
        AboutDialog about(this);
        about.exec();
    }
}

bool ConsoleDialog::MayClose() {
    if (sending_ || receiving_) {
        prompt_.Notify("系统正在运行...\n系统暂时不能退出，请稍后再试", "提示",
                       platform::PromptIcon::Warning);
        return false;
    }
    // as the platform's dialogs: a disabled "退出" cannot be pressed by Esc or the window's close box
    if (!buttons_[mqcontrol::kExitButton]->isEnabled()) {
        QApplication::beep();
        return false;
    }
    return true;
}

void ConsoleDialog::reject() {
    // closing_ is set before the library is released, so a second call during the release or the
    // closing neither asks nor releases again.
    if (closing_ || !MayClose()) return;
    closing_ = true;
    if (services_.library.Loaded()) MakeControl().ReleaseLibrary();
    QDialog::reject();
}

void ConsoleDialog::closeEvent(QCloseEvent* event) {
    if (closing_) {
        QDialog::closeEvent(event);
        return;
    }
    // The event is refused first and reject() decides: if it declines, the window simply stays.
    // Once closing_ is set, later close events go to the base class.
    event->ignore();
    reject();
}

}  // namespace app
