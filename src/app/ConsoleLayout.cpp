// The console's controls where the dialog template puts them, in dialog units.
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include "app/ConsoleDialog.h"
#include "app/StationIcons.h"
#include "gui/DialogUnits.h"
#include "gui/GuiText.h"

namespace app {
namespace {

// Object names are the control ids in decimal, so 1027 is named "1027".
QString Id(int id) {
    return QString::number(id);
}

}  // namespace

void ConsoleDialog::BuildLayout() {
    setFont(gui::DialogFont());
    // The units are measured from the dialog's font, so setFont has to come first; all later sizes
    // and positions scale with it.
    const gui::DialogUnits du(font());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(du.X(417), du.Y(467));
    setWindowTitle(ProgramTitle());
    setWindowIcon(ProgramIcon());

    // Boxes and controls are siblings under the dialog, and Qt stacks later siblings on top. Each
    // box is therefore made before the controls inside its frame, or it would cover them and take
    // their clicks. Id 0 leaves the box without an object name.
    auto group = [&](int id, const QString& title, int x, int y, int w, int h) {
        auto* box = new QGroupBox(title, this);
        if (id) box->setObjectName(Id(id));
        gui::Place(box, du, x, y, w, h);
        return box;
    };
    auto label = [&](const QString& text, int x, int y, int w, int h) {
        auto* l = new QLabel(text, this);
        gui::Place(l, du, x, y, w, h);
        return l;
    };
    // These fields only display: the code writes to them, while the operator can neither type in
    // them nor focus them.
    auto edit = [&](int id, int x, int y, int w, int h) {
        auto* e = new QLineEdit(this);
        e->setObjectName(Id(id));
        e->setReadOnly(true);
        e->setEnabled(false);
        gui::Place(e, du, x, y, w, h);
        return e;
    };
    // Auto-default is switched off so that a focused button does not become the one Enter presses.
    // Entering the button in buttons_ is what lets EnableControl and the connections below find it
    // by id.
    auto button = [&](int id, const QString& text, int x, int y, bool enabled) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(Id(id));
        b->setAutoDefault(false);
        b->setEnabled(enabled);
        gui::Place(b, du, x, y, 50, 14);
        buttons_[id] = b;
        return b;
    };

    group(1017, QStringLiteral(u"MQ状态"), 7, 6, 403, 65);
    statusIcon_ = new QLabel(this);
    statusIcon_->setObjectName(Id(mqcontrol::kStatusIcon));
    gui::Place(statusIcon_, du, 25, 22, 20, 20);
    statusIcon_->setAlignment(Qt::AlignCenter);
    // The pixmap gets one size, the shorter side of the label in pixels. Red is the icon shown
    // until the first status arrives.
    statusIcon_->setPixmap(StationPixmap(mqcontrol::kIconRed, std::min(du.X(20), du.Y(20))));
    QLabel* hiddenState = label(QStringLiteral(u"MQ状态"), 204, 23, 164, 18);
    hiddenState->setObjectName(Id(1018));
    hiddenState->hide();
    statusBox_ = new QPlainTextEdit(this);
    statusBox_->setObjectName(Id(mqcontrol::kStatusBox));
    statusBox_->setReadOnly(true);
    // two lines fit the template's 28 units, as in the platform's edit control
    statusBox_->document()->setDocumentMargin(1);
    gui::Place(statusBox_, du, 65, 18, 304, 28);
    button(mqcontrol::kStartMqButton, QStringLiteral(u"启动MQ"), 149, 52, true);
    button(mqcontrol::kStopMqButton, QStringLiteral(u"停止MQ"), 238, 52, false);

    label(QStringLiteral(u"系统当前状态："), 7, 81, 57, 12);
    statusLine_ = edit(1000, 65, 79, 304, 14);

    button(mqcontrol::kAutoRunButton, QStringLiteral(u"自动运行"), 66, 99, false);
    button(mqcontrol::kUploadButton, QStringLiteral(u"上载"), 152, 99, false);
    button(mqcontrol::kSettingsButton, QStringLiteral(u"配置"), 238, 99, false);
    button(mqcontrol::kStopRunButton, QStringLiteral(u"停止"), 66, 117, false);
    button(mqcontrol::kDownloadButton, QStringLiteral(u"下载"), 152, 117, false);
    button(mqcontrol::kMqAdminButton, QStringLiteral(u"MQ管理"), 238, 117, true);
    QPushButton* exit = button(mqcontrol::kExitButton, QStringLiteral(u"退出"), 316, 107, true);
    // As no other button is auto-default, Enter goes to the exit button, and from there to the
    // guard in reject().
    exit->setDefault(true);

    group(0, QStringLiteral(u"系统日志"), 7, 132, 402, 128);
    logList_ = new QListWidget(this);
    logList_->setObjectName(Id(1007));
    logList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gui::Place(logList_, du, 14, 144, 387, 109);

    const int counterXs[] = {103, 197, 299};
    const int uploadIds[] = {1027, 1028, 1029};
    const int downloadIds[] = {1024, 1025, 1026};
    const int labelXs[] = {23, 170, 265};
    const QString uploadLabels[] = {QStringLiteral(u"总共上载次数："), QStringLiteral(u"成功："),
                                    QStringLiteral(u"失败：")};
    const QString downloadLabels[] = {QStringLiteral(u"总共下载次数:"), QStringLiteral(u"成功："),
                                      QStringLiteral(u"失败：")};
    for (int i = 0; i < 3; ++i) {
        // Each label fills the gap up to its counter less 2 units: the first is 103 - 23 - 2 = 78
        // wide, the second 197 - 170 - 2 = 25. Labels sit 2 units lower than the 14-unit fields to
        // line up with their text, and the rows touch, as 267 + 14 = 281.
        label(uploadLabels[i], labelXs[i], 267 + 2, counterXs[i] - labelXs[i] - 2, 10);
        // ShowCounters looks the fields up by these same ids; an id missing here would give it a
        // null pointer.
        counters_[uploadIds[i]] = edit(uploadIds[i], counterXs[i], 267, 55, 14);
        label(downloadLabels[i], labelXs[i], 281 + 2, counterXs[i] - labelXs[i] - 2, 10);
        counters_[downloadIds[i]] = edit(downloadIds[i], counterXs[i], 281, 55, 14);
    }

    group(0, QStringLiteral(u"平文件发送接收情况"), 7, 298, 402, 162);
    fileList_ = new QTreeWidget(this);
    fileList_->setObjectName(Id(1009));
    fileList_->setRootIsDecorated(false);
    fileList_->setUniformRowHeights(true);
    fileList_->setSelectionMode(QAbstractItemView::SingleSelection);
    fileList_->setAllColumnsShowFocus(true);
    // Without this the last column would stretch over the spare width and not keep the width
    // StartUp gives it.
    fileList_->header()->setStretchLastSection(false);
    fileList_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gui::Place(fileList_, du, 15, 314, 385, 138);

    // Timers are only created here and stay idle until started. All of them report to OnTimer with
    // their own id, and none is single-shot, so each one repeats until it is stopped.
    auto timer = [&](unsigned id) {
        auto* t = new QTimer(this);
        t->setObjectName(QStringLiteral("timer") + QString::number(id));
        connect(t, &QTimer::timeout, this, [this, id] { OnTimer(id); });
        return t;
    };
    startupTimer_ = timer(kStartupTimerId);
    refreshTimer_ = timer(kRefreshTimerId);
    sendTimer_ = timer(kSendTimerId);
    receiveTimer_ = timer(kReceiveTimerId);

    // The connections must follow the button calls above: operator[] on an id not yet entered
    // would yield a null sender.
    connect(buttons_[mqcontrol::kAutoRunButton], &QPushButton::clicked, this, &ConsoleDialog::OnAutoRun);
    connect(buttons_[mqcontrol::kStopRunButton], &QPushButton::clicked, this, &ConsoleDialog::OnStopRun);
    connect(buttons_[mqcontrol::kSettingsButton], &QPushButton::clicked, this, &ConsoleDialog::OnSettings);
    connect(buttons_[mqcontrol::kUploadButton], &QPushButton::clicked, this, &ConsoleDialog::OnUpload);
    connect(buttons_[mqcontrol::kDownloadButton], &QPushButton::clicked, this, &ConsoleDialog::OnDownload);
    connect(buttons_[mqcontrol::kMqAdminButton], &QPushButton::clicked, this, &ConsoleDialog::OnMqAdmin);
    connect(buttons_[mqcontrol::kStartMqButton], &QPushButton::clicked, this, &ConsoleDialog::OnStartMq);
    connect(buttons_[mqcontrol::kStopMqButton], &QPushButton::clicked, this, &ConsoleDialog::OnStopMq);
    connect(exit, &QPushButton::clicked, this, &ConsoleDialog::reject);
    // An emptied selection leaves the mark alone, so the details still show the row chosen last.
    // The mark is cleared only in RefreshFileList, when its row is dropped from the list.
    connect(fileList_, &QTreeWidget::itemSelectionChanged, this, [this] {
        const auto selected = fileList_->selectedItems();
        if (!selected.isEmpty()) selectionMark_ = selected.front();
    });
    // The filter sits on the viewport because a Qt scroll area receives its mouse events there,
    // not on the list widget itself.
    fileList_->viewport()->installEventFilter(this);
}

}  // namespace app
