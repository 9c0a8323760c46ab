/*
 * Puts a configuration tool behind a fixed-size form. The constructor builds the widgets,
 * refreshes the station's directories, opens the tool over them and copies the tool's values into
 * the widgets. From then on data flows the other way: the create and write slots first copy the
 * widgets into the tool's values, then run the tool's action. The advanced switch is the
 * exception, since its state lives in the tool and the widgets follow it. Messages from the
 * running mark go straight to the tool, so the tool has to exist before the mark does.
 */
#include "zezodeve/gui/MqConfigDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "gui/DialogUnits.h"
#include "gui/GuiText.h"
#include "settings/AssistDirs.h"
#include "zezodeve/gui/MqRunningMark.h"
#include "zezodeve/gui/MqRunningMessage.h"

namespace zezodeve {
namespace {

using gui::FromGbk;
using gui::ToGbk;

// The validator's pattern repeats this limit as {0,18}; change the two together.
constexpr int kHostNumberLength = 18;

}  // namespace

MqConfigDialog::MqConfigDialog(settings::Station& station, SetupContext& context, QWidget* parent)
    : QDialog(parent) {
    // The widgets come first because ShowValues writes through their pointers, which are null
    // until BuildLayout has run.
    BuildLayout();
    // The directories are handed over once, as the tool is built, so the refresh has to precede
    // the three getters.
    settings::ReadAssistDirs(station);
    tool_ = std::make_unique<MqConfigTool>(
        context, SetupDirs{settings::GetModuleDir(station), settings::GetMQHostDir(station),
                           settings::GetIniDestDir(station)});
    tool_->Open();
    ShowValues();
    // Created after tool_, which its callback uses. An empty home directory falls back to the
    // current directory.
    mark_ = std::make_unique<MqRunningMark>(
        MqRunningSocketPath(station.HomeDir.empty() ? platform::GetCurrentDirectory() : station.HomeDir),
        [this](std::uintptr_t wParam) { OnMqRunning(wParam); });
    // A failed open is logged and the dialog stays usable; no running message then arrives through
    // the socket.
    if (mark_->OpenResult() != 0)
        context.log.WriteAuxLog("cfg", "不能接收WM_MQ_RUNNING消息(%s): %s", mark_->SocketPath().c_str(),
                                platform::ErrorText(mark_->OpenResult()).c_str());
}

// Defined here, where MqRunningMark is a complete type, as unique_ptr needs for deletion. Members
// go in reverse order of declaration, so mark_ ends before the tool_ its callback uses.
MqConfigDialog::~MqConfigDialog() = default;

void MqConfigDialog::BuildLayout() {
    setObjectName(QStringLiteral("130"));
    setFont(gui::DialogFont());
    // The units are measured from the dialog's font, so setFont has to come before this line.
    const gui::DialogUnits du(font());
    setWindowTitle(QStringLiteral(u"IBM MQ管理"));
    setFixedSize(du.X(263), du.Y(175));

    gui::Place(new QGroupBox(this), du, 7, 12, 251, 117);
    auto label = [&](const QString& text, int x, int y) { gui::PlaceAt(new QLabel(text, this), du, x, y); };
    auto combo = [&](int id, int x, int y, int w) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::number(id));
        // the template's height is the opened list's; the closed box is one line high
        gui::Place(c, du, x, y, w, 12);
        return c;
    };
    auto button = [&](int id, const QString& text, int x, int y, int w) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        // An auto-default button would be clicked by Enter while it has the focus, before
        // keyPressEvent of the dialog could swallow the key.
        b->setAutoDefault(false);
        gui::Place(b, du, x, y, w, 11);
        return b;
    };

    label(QStringLiteral(u"主机编号："), 18, 26);
    host_ = new QLineEdit(this);
    host_->setObjectName(QStringLiteral("1001"));
    // The length limit also cuts text set by the program; the validator restricts typing to digits
    // and accepts an empty field.
    host_->setMaxLength(kHostNumberLength);
    host_->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,18}")), host_));
    gui::Place(host_, du, 62, 25, 105, 12);

    label(QStringLiteral(u"连接网络："), 18, 44);
    netType_ = combo(1003, 62, 42, 54);
    netType_->addItems({QStringLiteral(u"因特网"), QStringLiteral(u"口岸专网")});
    label(QStringLiteral(u"运行状态："), 18, 65);
    runType_ = combo(1004, 62, 62, 54);
    label(QStringLiteral(u"配置类型："), 18, 85);
    ipType_ = combo(1002, 62, 83, 54);
    ipType_->setEnabled(false);

    advanced_ = new QCheckBox(QStringLiteral(u"高级选项"), this);
    advanced_->setObjectName(QStringLiteral("1008"));
    gui::Place(advanced_, du, 130, 83, 43, 9);
    // Keeps the position just set but replaces the template's size with the one the caption needs.
    advanced_->adjustSize();
    createAndStart_ = new QCheckBox(QStringLiteral(u"创建并启动队列管理器"), this);
    createAndStart_->setObjectName(QStringLiteral("1005"));
    gui::Place(createAndStart_, du, 18, 106, 101, 11);
    createAndStart_->adjustSize();

    create_ = button(1007, QStringLiteral(u"创建"), 39, 137, 38);
    QPushButton* write = button(1009, QStringLiteral(u"写配置信息"), 108, 137, 45);
    QPushButton* cancel = button(2, QStringLiteral(u"取消"), 184, 137, 38);

    auto* note = new QLabel(
        QStringLiteral(u"本功能仅在初次配置MQ时使用。\n要变动配置请务必先与数据分中心联系。"), this);
    // two lines: raised from the template's y 161 so that the second stays inside the dialog
    gui::Place(note, du, 1, 151, 260, 22);

    connect(create_, &QPushButton::clicked, this, &MqConfigDialog::OnCreate);
    connect(write, &QPushButton::clicked, this, &MqConfigDialog::OnWriteConfig);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Uses clicked, which setChecked does not emit. With toggled, the setChecked calls in
    // ShowValues and OnAdvanced could flip the tool's switch again.
    connect(advanced_, &QCheckBox::clicked, this, &MqConfigDialog::OnAdvanced);
}

void MqConfigDialog::ShowValues() {
    const MqConfigValues& v = tool_->values;
    host_->setText(FromGbk(v.hostNumber));
    // Clearing first keeps a repeated call from doubling the entries. The network list is filled
    // once in BuildLayout and needs no clearing.
    runType_->clear();
    for (const std::string& name : tool_->RunTypeList()) runType_->addItem(FromGbk(name));
    ipType_->clear();
    ipType_->insertItem(0, QStringLiteral(u"动态IP"));
    ipType_->insertItem(1, QStringLiteral(u"固定IP"));
    // an index beyond its list leaves the list without a selection
    auto select = [](QComboBox* c, int index) { c->setCurrentIndex(index < c->count() ? index : -1); };
    // Selecting comes after filling because it compares with count(): of two run types, index 1 is
    // kept and index 2 becomes -1.
    select(netType_, v.netType);
    select(runType_, v.runType);
    select(ipType_, v.ipType);
    createAndStart_->setChecked(v.createAndStart);
    advanced_->setChecked(tool_->Advanced());
    ipType_->setEnabled(tool_->Advanced());
}

// A list without a selection passes -1 to the tool. The advanced switch is not copied, as the tool
// already holds it.
void MqConfigDialog::TakeValues() {
    MqConfigValues& v = tool_->values;
    v.hostNumber = ToGbk(host_->text());
    v.netType = netType_->currentIndex();
    v.runType = runType_->currentIndex();
    v.ipType = ipType_->currentIndex();
    v.createAndStart = createAndStart_->isChecked();
}

void MqConfigDialog::OnCreate() {
    // Disabled until Create returns, so a click handled in the meantime cannot start a second
    // creation.
    create_->setEnabled(false);
    TakeValues();
    tool_->Create();
    create_->setEnabled(true);
}

void MqConfigDialog::OnWriteConfig() {
    TakeValues();
    tool_->WriteConfig();
}

void MqConfigDialog::OnAdvanced() {
    const bool enabled = tool_->ToggleAdvanced();
    ipType_->setEnabled(enabled);
    // The click has already flipped the box; setting it from the tool's answer keeps the two in
    // step whatever the tool decided.
    advanced_->setChecked(enabled);
}

void MqConfigDialog::OnMqRunning(std::uintptr_t wParam) {
    tool_->OnMqRunning(wParam);
}

void MqConfigDialog::keyPressEvent(QKeyEvent* event) {
    // Enter does not close this dialog; Esc does
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Accepting stops the key here; the base class would look for a default button to press.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace zezodeve
