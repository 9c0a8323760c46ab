#pragma once
// Running the queue manager's control scripts, which the MQ configuration tool writes into the MQ
// host directory: "st.bat" to start it, "sd.bat" to stop it. On POSIX their shell counterparts
// ("st.sh", "sd.sh") run, through `sh` with an argument vector; nothing is handed a command line.
#include <chrono>
#include <string>
#include <string_view>

#include "platform/OperatorPrompt.h"
#include "platform/Process.h"

namespace mqcontrol {

inline constexpr int kScriptNotStarted = -1;
inline constexpr int kScriptOverran = -2;

// The file that runs for a script name here: "st.bat" gives "st.sh"; other names stay as they are.
std::string ScriptFileFor(std::string_view name);

class MqScriptRunner {
  public:
    // `mqHostDir` is MQHostDir (ending with the separator); the scripts run there. Their output goes
    // to `outputFile` (appended), or nowhere when it is empty.
    MqScriptRunner(std::string mqHostDir, platform::OperatorPrompt& prompt,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(120000),
                   std::string outputFile = {});

    // Starts the script and does not wait. Returns 0, or kScriptNotStarted after telling the operator
    // when it is missing or cannot be started.
    int RunMqScript(std::string_view name);
    // Starts the script and waits for its end at most the timeout. Returns 0 when it ended,
    // kScriptNotStarted as above, or kScriptOverran after ending it and telling the operator.
    int RunMqScriptAndWait(std::string_view name);

  private:
    void ShowError(const std::string& file);
    bool Prepare(std::string_view name, std::string& file, platform::ProcessSpec& spec);

    std::string mqHostDir_;
    platform::OperatorPrompt& prompt_;
    std::chrono::milliseconds timeout_;
    std::string outputFile_;
};

}  // namespace mqcontrol
