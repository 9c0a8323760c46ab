#pragma once
// The MQ configuration dialog of the console's "MQ管理" button: the host number and the three choices,
// "创建" (generate everything, store the settings, optionally create and start the queue manager) and
// "写配置信息" (store the settings only), over the configuration tool's window-free actions. While it is
// open it listens for WM_MQ_RUNNING, which makes both actions refuse.
#include <QDialog>
#include <cstdint>
#include <memory>

#include "settings/SystemSettings.h"
#include "zezodeve/MqConfigTool.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace zezodeve {

class MqRunningMark;

class MqConfigDialog final : public QDialog {
    Q_OBJECT

  public:
    // The opening: refreshes the station's shared directories, fills the run types from exp_config.ini
    // and preselects the inputs from the registry. `context` must outlive the dialog.
    MqConfigDialog(settings::Station& station, SetupContext& context, QWidget* parent = nullptr);
    ~MqConfigDialog() override;

    MqConfigTool& Tool() { return *tool_; }
    // The running mark's socket and whether it listens (0) or why not.
    const MqRunningMark& RunningMark() const { return *mark_; }

  public slots:
    void OnCreate();
    void OnWriteConfig();
    void OnAdvanced();
    // WM_MQ_RUNNING: wParam 0 marks the queue manager's applications running, anything else clears it.
    void OnMqRunning(std::uintptr_t wParam);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildLayout();
    void ShowValues();
    void TakeValues();

    std::unique_ptr<MqConfigTool> tool_;
    std::unique_ptr<MqRunningMark> mark_;
    QLineEdit* host_ = nullptr;
    QComboBox* netType_ = nullptr;
    QComboBox* runType_ = nullptr;
    QComboBox* ipType_ = nullptr;
    QCheckBox* advanced_ = nullptr;
    QCheckBox* createAndStart_ = nullptr;
    QPushButton* create_ = nullptr;
};

}  // namespace zezodeve
