/*
 * Shows the station's settings in a dialog of fixed layout and writes them back when the operator
 * saves. BuildLayout must run before Open, which fills the widgets whose pointers BuildLayout
 * stores. While the dialog is open its list rows hold the message directories: selecting a row
 * copies it into the edits, adding or modifying makes a row of the edits, and saving reads the
 * rows, not the edits. Text is converted between Qt strings and GBK on the way in and out.
 */
#include "settings/gui/SettingsDialog.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <climits>
#include <cstdint>

#include "gui/DialogUnits.h"
#include "gui/GuiText.h"
#include "platform/StringFormat.h"
#include "settings/ConfigFile.h"
#include "settings/PortFile.h"

namespace settings {
namespace {

using gui::FromGbk;
using gui::ToGbk;

struct Column {
    const char16_t* heading;
    int width;  // pixels
};

constexpr Column kColumns[] = {
    {u"配置项目", 80},      {u"传输类型", 20},  {u"上载下载目录", 150},
    {u"出错备份目录", 150}, {u"备份目录", 150}, {u"备注", 100},
};

// Bytes each field of an entry holds, its terminator left out.
constexpr std::size_t kNameBytes = kItemNameWidth - 1;
constexpr std::size_t kDealModeBytes = kDealModeWidth - 1;
// 257 - 1 = 256 bytes. BuildLayout uses the same number as a limit in characters, but a Chinese
// character takes two bytes in GBK, so 128 of them already fill the field.
constexpr std::size_t kDirBytes = kDirWidth - 1;

// The tag follows from the name alone. The comparison is byte for byte with text from ToGbk, so
// these literals must be compiled as GBK.
std::string TagOf(const std::string& name) {
    if (name == "上载目录") return kUploadTag;
    if (name == "下载目录") return kDownloadTag;
    return {};
}

// Whole seconds only: the division drops the rest, so 1500 is shown as "1" and reads back as 1000.
QString Seconds(int milliseconds) {
    return QString::number(milliseconds / 1000);
}

}  // namespace

// Skips leading blanks, takes one optional sign and reads digits up to the first other character:
// "12abc" gives 12000, " -3" gives -3000, and text without leading digits gives 0.
int SecondsTextToMilliseconds(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int64_t seconds = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        seconds = seconds * 10 + (text[i] - '0');
        // Leaving here bounds seconds at ten times INT_MAX plus 9, so neither the next digit nor
        // the multiplication by 1000 can overflow 64 bits.
        if (seconds > INT_MAX) break;
    }
    std::int64_t ms = (negative ? -seconds : seconds) * 1000;
    // Out-of-range values are clamped: 2147483 seconds still fits, while 2147484 gives 2147484000,
    // above 2147483647, and becomes INT_MAX.
    if (ms > INT_MAX) return INT_MAX;
    if (ms < INT_MIN) return INT_MIN;
    return static_cast<int>(ms);
}

SettingsDialog::SettingsDialog(Station& station, platform::OperatorPrompt& prompt, QWidget* parent)
    : QDialog(parent), station_(station), prompt_(prompt) {
    BuildLayout();
    Open();
}

void SettingsDialog::BuildLayout() {
    setObjectName(QStringLiteral("129"));
    setFont(gui::DialogFont());
    // Takes its scale from font(), so the dialog font must be set before this line.
    const gui::DialogUnits du(font());
    setWindowTitle(QStringLiteral(u"配置"));
    setFixedSize(du.X(407), du.Y(393));

    auto group = [&](const QString& title, int x, int y, int w, int h) {
        gui::Place(new QGroupBox(title, this), du, x, y, w, h);
    };
    auto label = [&](const QString& text, int x, int y) {
        auto* l = new QLabel(text, this);
        gui::PlaceAt(l, du, x, y);
    };
    auto edit = [&](int id, int x, int y, int w) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::number(id));
        gui::Place(e, du, x, y, w, 12);
        return e;
    };
    auto button = [&](int id, const QString& text, int x, int y) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::number(id));
        // An auto-default button would take the Enter key while it has the focus; with this off,
        // Enter stays with the save button made default below.
        b->setAutoDefault(false);
        gui::Place(b, du, x, y, 50, 14);
        return b;
    };

    group(QStringLiteral(u"报文存放路径设置"), 7, 5, 393, 212);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("1010"));
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    list_->header()->setStretchLastSection(false);
    list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    gui::Place(list_, du, 14, 17, 379, 80);

    // Each entry carries the address of the member that receives its edit, so the loop creates the
    // widget and stores it for the handlers. The order here is the order on screen; the ids do not
    // follow it, as 1016 stands before 1015.
    const struct {
        const char16_t* text;
        int id;
        QLineEdit** edit;
        int maxLength;
    } entryFields[] = {
        {u"配置项目", 1011, &name_, kNameBytes},
        {u"传输类型（0：发送1：接收）", 1012, &dealMode_, kDealModeBytes},
        {u"上载（下载）目录：", 1013, &path_, kDirBytes},
        {u"出错备份目录：", 1016, &errDir_, kDirBytes},
        {u"备份目录：", 1015, &backupDir_, kDirBytes},
        {u"备注：", 1017, &note_, kDirBytes},
    };
    // Steps of 16 units put the sixth edit at 103 + 5 * 16 = 183; being 12 high it ends at 195,
    // just above the buttons at 199. A further row needs the buttons and the group moved.
    int y = 103;
    for (const auto& f : entryFields) {
        label(QString::fromUtf16(f.text), 14, y + 2);
        *f.edit = edit(f.id, 118, y, 275);
        (*f.edit)->setMaxLength(f.maxLength);
        y += 16;
    }
    // Closed to typing only; OnSelect still fills it from the chosen row, and EntryOfEdits reads
    // it.
    dealMode_->setEnabled(false);

    QPushButton* add = button(1018, QStringLiteral(u"新增"), 118, 199);
    QPushButton* remove = button(1020, QStringLiteral(u"删除"), 178, 199);
    QPushButton* modify = button(1038, QStringLiteral(u"修改"), 238, 199);
    QPushButton* clear = button(1031, QStringLiteral(u"清除"), 298, 199);
    // With these two off, modify is the button that changes rows; OnModify calls OnAdd directly,
    // so it does not depend on the add button.
    add->setEnabled(false);
    remove->setEnabled(false);

    group(QStringLiteral(u"系统运行设置"), 7, 222, 393, 98);
    label(QStringLiteral(u"发送时间间隔（秒）"), 14, 236);
    putElapse_ = edit(1024, 112, 234, 40);
    label(QStringLiteral(u"接收时间间隔（秒）"), 170, 236);
    getElapse_ = edit(1025, 244, 234, 40);
    label(QStringLiteral(u"日志刷新时间间隔（秒）"), 14, 252);
    logElapse_ = edit(1026, 112, 250, 40);
    label(QStringLiteral(u"系统名称："), 170, 252);
    systemName_ = edit(1027, 244, 250, 40);
    systemName_->setMaxLength(kSystemNameWidth - 1);
    // Shown but not editable; SettingsOfDialog still reads it, so the name goes back into the
    // saved settings.
    systemName_->setEnabled(false);
    label(QStringLiteral(u"如：舱单为MFT,报关单为ENT"), 288, 252);
    label(QStringLiteral(u"发送失败处理模式："), 14, 268);
    errMode_ = edit(1029, 112, 266, 20);
    errMode_->setMaxLength(kModeWidth - 1);
    label(QStringLiteral(u"0：发送出错时，将文件移至错误备份目录"), 138, 268);
    label(QStringLiteral(u"1：发送出错时，不移动文件，等待下一次处理"), 138, 280);
    label(QStringLiteral(u"自动运行模式："), 14, 298);
    upDownMode_ = edit(1028, 112, 296, 20);
    upDownMode_->setMaxLength(kModeWidth - 1);
    label(QStringLiteral(u"0（接收发送都运行）1（只运行发送）2（只运行接收）"), 138, 298);

    group(QStringLiteral(u"发送方ID设置"), 7, 325, 393, 36);
    label(QStringLiteral(u"发送放ID："), 14, 341);
    senderId_ = edit(1019, 62, 339, 110);
    senderId_->setMaxLength(static_cast<int>(kSenderIdLength));
    label(QStringLiteral(u"IC卡密码："), 200, 341);
    pin_ = edit(1042, 246, 339, 110);
    pin_->setEchoMode(QLineEdit::Password);
    pin_->setMaxLength(kIcCodePwdWidth - 1);

    QPushButton* save = button(1, QStringLiteral(u"保存"), 260, 370);
    save->setDefault(true);
    QPushButton* cancel = button(2, QStringLiteral(u"取消"), 330, 370);

    connect(list_, &QTreeWidget::itemSelectionChanged, this, &SettingsDialog::OnSelect);
    connect(add, &QPushButton::clicked, this, &SettingsDialog::OnAdd);
    connect(remove, &QPushButton::clicked, this, &SettingsDialog::OnDelete);
    connect(modify, &QPushButton::clicked, this, &SettingsDialog::OnModify);
    connect(clear, &QPushButton::clicked, this, &SettingsDialog::OnClear);
    connect(save, &QPushButton::clicked, this, &SettingsDialog::OnSave);
    // Cancelling bypasses OnSave, so changed rows and edits go with the dialog and the station
    // keeps its values.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void SettingsDialog::Open() {
    list_->setColumnCount(static_cast<int>(std::size(kColumns)));
    QStringList headings;
    for (const Column& c : kColumns) headings << QString::fromUtf16(c.heading);
    list_->setHeaderLabels(headings);
    for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i)
        list_->header()->resizeSection(i, kColumns[i].width);

    const SystemSettings& s = station_.Settings;
    // The second bound keeps an ItemCount above kMaxItems from reading past the array.
    for (int i = 0; i < s.ItemCount && i < kMaxItems; ++i) AppendRow(s.Items[static_cast<std::size_t>(i)]);

    logElapse_->setText(Seconds(s.uLogElapse));
    getElapse_->setText(Seconds(s.uGetElapse));
    putElapse_->setText(Seconds(s.uPutElapse));
    errMode_->setText(FromGbk(s.ErrMode));
    systemName_->setText(FromGbk(s.SystemName));
    upDownMode_->setText(FromGbk(s.UpDownMode));
    pin_->setText(FromGbk(s.IcCodePwd.View()));
    senderId_->setText(FromGbk(station_.SENDID));
}

// The column order must match kColumns and the indexes in ReadRow; change all three together.
void SettingsDialog::AppendRow(const MessageItem& item) {
    list_->addTopLevelItem(new QTreeWidgetItem(QStringList{FromGbk(item.Name), FromGbk(item.DealMode),
                                                           FromGbk(item.UpdownloadPath), FromGbk(item.ErrDir),
                                                           FromGbk(item.BackupDir), FromGbk(item.Note)}));
}

MessageItem SettingsDialog::ReadRow(const QTreeWidgetItem& row) {
    MessageItem item;
    item.Name = ToGbk(row.text(0), kNameBytes);
    item.DealMode = ToGbk(row.text(1), kDealModeBytes);
    item.UpdownloadPath = ToGbk(row.text(2), kDirBytes);
    item.ErrDir = ToGbk(row.text(3), kDirBytes);
    item.BackupDir = ToGbk(row.text(4), kDirBytes);
    item.Note = ToGbk(row.text(5), kDirBytes);
    // The list has no column for the tag, so it is derived again from the name: "下载目录" gives
    // kDownloadTag.
    item.ItemTag = TagOf(item.Name);
    return item;
}

QTreeWidgetItem* SettingsDialog::SelectedRow() const {
    const auto selected = list_->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

void SettingsDialog::OnSelect() {
    QTreeWidgetItem* row = SelectedRow();
    // Clearing the selection raises the same signal with no row selected; returning here leaves
    // the edits alone.
    if (!row) return;
    const MessageItem item = ReadRow(*row);
    name_->setText(FromGbk(item.Name));
    dealMode_->setText(FromGbk(item.DealMode));
    path_->setText(FromGbk(item.UpdownloadPath));
    errDir_->setText(FromGbk(item.ErrDir));
    backupDir_->setText(FromGbk(item.BackupDir));
    note_->setText(FromGbk(item.Note));
}

// All six fields are required, the note included; one empty field gives nullopt. ItemTag stays
// empty because AppendRow does not show it and ReadRow derives it.
std::optional<MessageItem> SettingsDialog::EntryOfEdits() const {
    MessageItem item;
    item.Name = ToGbk(name_->text(), kNameBytes);
    item.DealMode = ToGbk(dealMode_->text(), kDealModeBytes);
    item.UpdownloadPath = ToGbk(path_->text(), kDirBytes);
    item.ErrDir = ToGbk(errDir_->text(), kDirBytes);
    item.BackupDir = ToGbk(backupDir_->text(), kDirBytes);
    item.Note = ToGbk(note_->text(), kDirBytes);
    for (const std::string* field :
         {&item.Name, &item.DealMode, &item.UpdownloadPath, &item.ErrDir, &item.BackupDir, &item.Note})
        if (field->empty()) return std::nullopt;
    return item;
}

bool SettingsDialog::OnAdd() {
    std::optional<MessageItem> item = EntryOfEdits();
    if (!item) {
        prompt_.Notify("请输入各参数", "提示", platform::PromptIcon::None);
        return false;
    }
    // OnModify has removed its row by the time it gets here, so modifying works on a full list
    // too: 4 rows become 3, then 4 again.
    if (list_->topLevelItemCount() >= kMaxItems) {
        prompt_.Notify("不能再增加Item", "", platform::PromptIcon::None);
        return false;
    }
    AppendRow(*item);
    OnClear();
    return true;
}

void SettingsDialog::OnDelete() {
    QTreeWidgetItem* row = SelectedRow();
    if (!row) {
        prompt_.Notify("请选择要删除的报文类型", "提示", platform::PromptIcon::None);
        return;
    }
    RemoveRow(row);
    OnClear();
}

// A change is a removal followed by an addition, so the modified entry moves to the end of the
// list.
void SettingsDialog::OnModify() {
    QTreeWidgetItem* row = SelectedRow();
    if (!row) {
        prompt_.Notify("请选择要修改的报文类型", "提示", platform::PromptIcon::None);
        return;
    }
    // Tested before the row is removed: OnAdd makes the same test, but by then the old row would
    // be gone.
    if (!EntryOfEdits()) {
        prompt_.Notify("请输入各参数", "提示", platform::PromptIcon::None);
        return;
    }
    RemoveRow(row);
    OnAdd();
    OnClear();
}

void SettingsDialog::RemoveRow(QTreeWidgetItem* row) {
    // the selection moving to a neighbour is no click of the operator's: the edits stay as typed
    const QSignalBlocker quiet(list_);
    // Deleting the item also takes it out of the tree, and the caller's pointer is dead
    // afterwards. OnModify needs the edits unchanged here, as OnAdd reads them next.
    delete row;
    list_->clearSelection();
}

void SettingsDialog::OnClear() {
    for (QLineEdit* e : {name_, dealMode_, path_, backupDir_, errDir_, note_}) e->clear();
    list_->clearSelection();
    // The current item is kept apart from the selection, so it has to be reset on its own.
    list_->setCurrentItem(nullptr);
}

// Builds a new record from the widgets alone and takes nothing over from station_.Settings. A
// field added to SystemSettings must be read here too, or a save puts it back to its default.
SystemSettings SettingsDialog::SettingsOfDialog() const {
    SystemSettings s;
    for (int i = 0; i < list_->topLevelItemCount() && s.ItemCount < kMaxItems; ++i)
        s.Items[static_cast<std::size_t>(s.ItemCount++)] = ReadRow(*list_->topLevelItem(i));
    s.ErrMode = ToGbk(errMode_->text(), kModeWidth - 1);
    s.SystemName = ToGbk(systemName_->text(), kSystemNameWidth - 1);
    s.UpDownMode = ToGbk(upDownMode_->text(), kModeWidth - 1);
    s.uLogElapse = SecondsTextToMilliseconds(ToGbk(logElapse_->text()));
    s.uGetElapse = SecondsTextToMilliseconds(ToGbk(getElapse_->text()));
    s.uPutElapse = SecondsTextToMilliseconds(ToGbk(putElapse_->text()));
    s.IcCodePwd = ToGbk(pin_->text(), kIcCodePwdWidth - 1);
    return s;
}

void SettingsDialog::OnSave() {
    if (prompt_.Ask("是否要保存新的系统设置？", "提示", platform::PromptIcon::Warning, true)) {
        SystemSettings s = SettingsOfDialog();
        int code = WriteConfigFile(station_, s);
        if (code != 0) {
            // the console would reload the old file: nothing the operator typed may vanish unseen
            prompt_.Notify(Format("保存配置文件失败,错误代码:%d,请查看系统日志", code), "提示",
                           platform::PromptIcon::Error);
            return;
        }
        // Assigned only after the write succeeded, so the settings in memory do not run ahead of
        // the file.
        station_.Settings = s;
    }
    // Runs whichever answer was given above, since the question covers only the settings in
    // config.ini. SaveSenderId reports its own failure, and the dialog closes either way.
    SaveSenderId(station_, ToGbk(senderId_->text()), prompt_);
    accept();
}

}  // namespace settings
