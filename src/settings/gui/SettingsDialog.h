#pragma once
// The settings dialog of the console's "配置" button: the configured message directories as rows of a
// list, edited one at a time, the run settings, the sender ID and the card PIN. Its list and edits are
// a working copy: "保存" answered Yes writes config.ini; the sender ID is written to port.ini on Yes and
// on No, and the dialog closes with OK either way, so the console reloads both files.
#include <QDialog>
#include <optional>

#include "platform/OperatorPrompt.h"
#include "settings/SystemSettings.h"

class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace settings {

class SettingsDialog final : public QDialog {
    Q_OBJECT

  public:
    // Shows `station`'s settings and SENDID. Nothing of the station changes before "保存".
    SettingsDialog(Station& station, platform::OperatorPrompt& prompt, QWidget* parent = nullptr);

    // The entry a row stands for, its tag taken from its name ("上载目录" UPDIR, "下载目录" DWONDIR).
    static MessageItem ReadRow(const QTreeWidgetItem& row);

  public slots:
    void OnSelect();
    // Appends the entry of the edit fields as a new row; false (after telling why) when a field is
    // empty or the list is full.
    bool OnAdd();
    void OnDelete();
    // Replaces the selected row by the entry of the edit fields; the entry moves to the end. An
    // incomplete entry is refused before the row is touched, so neither the row nor the typed values
    // are lost.
    void OnModify();
    void OnClear();
    // Asks, saves config.ini on Yes, writes the sender ID on Yes and No, closes with OK. When config.ini
    // cannot be written the operator is told and the dialog stays open with everything as typed.
    void OnSave();

  private:
    void BuildLayout();
    void Open();
    void AppendRow(const MessageItem& item);
    void RemoveRow(QTreeWidgetItem* row);
    std::optional<MessageItem> EntryOfEdits() const;
    QTreeWidgetItem* SelectedRow() const;
    SystemSettings SettingsOfDialog() const;

    Station& station_;
    platform::OperatorPrompt& prompt_;
    QTreeWidget* list_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* dealMode_ = nullptr;
    QLineEdit* path_ = nullptr;
    QLineEdit* errDir_ = nullptr;
    QLineEdit* backupDir_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLineEdit* putElapse_ = nullptr;
    QLineEdit* getElapse_ = nullptr;
    QLineEdit* logElapse_ = nullptr;
    QLineEdit* errMode_ = nullptr;
    QLineEdit* upDownMode_ = nullptr;
    QLineEdit* systemName_ = nullptr;
    QLineEdit* senderId_ = nullptr;
    QLineEdit* pin_ = nullptr;
};

// An interval the operator typed in seconds, in milliseconds: leading blanks and a sign allowed,
// reading stops at the first non-digit, no digits give 0; a value beyond the field's range is held
// at its limit.
int SecondsTextToMilliseconds(std::string_view text);

}  // namespace settings
