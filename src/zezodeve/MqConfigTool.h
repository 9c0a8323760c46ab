#pragma once
// What the MQ configuration dialog does, without the window: preselecting its inputs from the
// registry, checking them, filling the model and the two actions "创建" and "写配置信息". The dialog
// copies its controls into `values` before an action and shows `values`, RunTypeList() and the
// advanced flag after Open(); it disables "创建" while Create() runs. stationctl mqsetup drives the
// same operations from its options.
#include <cstdint>
#include <string>
#include <vector>

#include "zezodeve/MqSetup.h"

namespace zezodeve {

// The dialog's input controls.
struct MqConfigValues {
    std::string hostNumber;      // edit 1001, digits, at most 18
    int netType = -1;            // combo 1003: 0 因特网, 1 口岸专网, -1 no selection
    int runType = -1;            // combo 1004: position in RunTypeList(), -1 no selection
    int ipType = -1;             // combo 1002: 0 动态IP, 1 固定IP, -1 no selection (counts as fixed)
    bool createAndStart = true;  // check box 1005 "创建并启动队列管理器"
};

// Results of the two actions.
inline constexpr int kActionDone = 0;
inline constexpr int kActionMqRunning = -1;       // the queue manager's applications run: refused
inline constexpr int kActionInvalidInput = -2;    // ValidateInput said why
inline constexpr int kActionNotConfirmed = -3;    // the operator answered No
inline constexpr int kActionPrepareFailed = -4;   // exp_config.ini missing or holding refused names
inline constexpr int kActionRegistryFailed = -5;  // the settings could not be stored
inline constexpr int kActionStepsFailed = -6;     // "创建" ran to its end, but a file or script failed

class MqConfigTool {
  public:
    // `dirs` as ReadAssistDirs has just read them. Every opening makes a new tool.
    MqConfigTool(SetupContext& context, SetupDirs dirs);

    // The opening: ticks "创建并启动队列管理器", clears the advanced flag, fills the run type list and
    // preselects the inputs from the registry.
    void Open();
    // Fills RunTypeList() from the "cname%d" labels of exp_config.ini at `path`; without run types it
    // tells the operator and leaves the list empty. Returns the number of labels.
    int FillRunTypeList(const std::string& path);
    // Host number and the three indexes from the registry key: all 0 (host empty) when the key is
    // missing, -1 for each value missing or beyond its list.
    void ReadRegistrySettings();
    // Checks the inputs in the dialog's order, showing the first fault; true when all are fine.
    bool ValidateInput();
    // Rebuilds the model from the inputs and exp_config.ini; false (after telling the operator) when
    // the file is missing or a name in it was refused.
    bool PrepareModel();
    // Stores the model's settings under the registry key; 0 or kRegistryFailed (logged, not shown).
    int WriteRegistrySettings();

    // "创建": validate, confirm, prepare, generate every file, store the settings and, when asked,
    // create and start the queue manager. One of the kAction* results.
    int Create();
    // "写配置信息": validate, prepare and store the settings only. One of the kAction* results.
    int WriteConfig();
    // Adds the send pass's progress queue to the queue manager this host already has (made before
    // the queue existed) and names it in zez2a.ini: validate, prepare, MqSetup::AddProgressQueue.
    // MQ's applications may run meanwhile (the queue is only added). One of the kAction* results.
    int AddProgressQueue();
    // "高级选项": flips the advanced flag; returns whether combo 1002 is now enabled.
    bool ToggleAdvanced();
    // The WM_MQ_RUNNING message: wParam 0 marks the applications running, anything else clears it.
    void OnMqRunning(std::uintptr_t wParam) { mqRunning_ = wParam == 0; }

    MqConfigValues values;

    const std::vector<std::string>& RunTypeList() const { return runTypeList_; }
    bool Advanced() const { return advanced_; }
    bool MqRunning() const { return mqRunning_; }
    // moduleDir + "./config/": where exp_config.ini is read.
    const std::string& ConfigDir() const { return configDir_; }
    std::string DescriptionFile() const { return configDir_ + "exp_config.ini"; }
    MqSetup& Setup() { return setup_; }

  private:
    SetupContext& ctx_;
    SetupDirs dirs_;
    std::string configDir_;
    std::vector<std::string> runTypeList_;
    bool advanced_ = false;
    bool mqRunning_ = false;
    MqSetup setup_;
};

}  // namespace zezodeve
