/*
 * Joins the monitor, its console, the prompt, the log and the registry into one session for the mq
 * commands. Status codes travel from the console to the monitor, and the resulting text comes back
 * to the console for printing. One mutex guards the last code and the output. LoadLibrary must
 * succeed before channels are inquired.
 */
#include "cli/MqSession.h"

#include <cstdio>

#include "cli/Command.h"
#include "log/TimeText.h"
#include "platform/FileSystem.h"
#include "settings/AssistDirs.h"
#include "settings/SystemSettings.h"

namespace cli {
namespace {

// The directory the auxiliary logs go under, with its log/ directory made (the logger adds only the
// module's level).
std::string ModuleDirWithLogs() {
    std::string dir = settings::ModuleDirectory();
    platform::CreateDirectory(dir + "log");
    return dir;
}

}  // namespace

// The lock covers only the stored code and is released before the monitor is told: the monitor may
// call ShowChannelStatus in turn, which takes the same non-recursive mutex and would deadlock.
void CliConsole::PostChannelStatus(int code) {
    {
        std::lock_guard<std::mutex> g(lock_);
        lastCode_ = code;
    }
    if (monitor) monitor->OnChannelStatus(code);
}

void CliConsole::ShowChannelStatus(int, std::string_view text) {
    std::string shown(text);
    // Trailing line ends are cut and the remaining carriage returns dropped: "A\r\nB\r\n\r\n" is
    // printed as "A\nB".
    while (shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "\r\n") == 0)
        shown.resize(shown.size() - 2);
    std::string lines;
    for (char c : shown)
        if (c != '\r') lines += c;
    std::lock_guard<std::mutex> g(lock_);
    PrintOut(logs::FormatNow(clock_) + "\n" + lines);
    // Flushed for each status, so that output sent to a pipe or file shows a cycle as soon as it
    // is over.
    std::fflush(stdout);
}

void CliConsole::SetRunState(std::string_view text) {
    std::lock_guard<std::mutex> g(lock_);
    PrintErr(text);
}

std::optional<int> CliConsole::LastCode() {
    std::lock_guard<std::mutex> g(lock_);
    return lastCode_;
}

MqSession::MqSession(CliPrompt::Answer answer, std::chrono::seconds interval)
    : clock(platform::DefaultClock()),
      prompt(answer),
      console(clock),
      log(ModuleDirWithLogs(), clock),
      registry(platform::Registry::Default()),
      monitor(mqcontrol::MonitorServices{library, log, clock, prompt, registry, console, launcher},
              mqcontrol::MonitorOptions{mqcontrol::MonitorTiming{interval, 30, std::chrono::seconds(1)},
                                        mqcontrol::ConfiguredAlarmCommand(), ""}) {
    // Set only now that the monitor is constructed. The pointer leads into this very object, so a
    // session must stay where it was built.
    console.monitor = &monitor;
}

bool MqSession::LoadLibrary() {
    if (library.Load() == 0) return true;
    prompt.Notify(std::string("加载MQ动态链接库") + mqcontrol::kMqLibraryDisplayName + "失败。", "",
                  platform::PromptIcon::Warning);
    PrintErr(library.LastError());
    return false;
}

// A given directory wins and the settings are then not read. An empty result means failure,
// otherwise the path ends with the separator: on Linux "/opt/mq" becomes "/opt/mq/".
std::string MqSession::ResolveMqHostDir(const std::optional<std::string>& given) {
    std::string hostDir = given.value_or("");
    if (!given) {
        settings::Station station;
        settings::ReadAssistDirs(station);
        hostDir = settings::GetMQHostDir(station);
        if (hostDir.empty()) {
            std::fprintf(stderr, "stationctl: MQHostDir is not set in [Dir] of %s (or give --mq-host-dir)\n",
                         settings::AssistFilePath(station).c_str());
            return {};
        }
    }
    if (!hostDir.empty() && hostDir.back() != platform::kPathSep) hostDir += platform::kPathSep;
    return hostDir;
}

// The control works with this session's own library, monitor, console and prompt, so release it
// before the session ends.
std::unique_ptr<mqcontrol::QueueManagerControl> MqSession::Control(const std::string& mqHostDir,
                                                                   const std::string& scriptLog) {
    mqcontrol::MqControlContext context;
    context.mqHostDir = mqHostDir;
    context.homeDir = platform::GetCurrentDirectory();
    context.scriptOutputFile = scriptLog;
    return std::make_unique<mqcontrol::QueueManagerControl>(context, library, monitor, console, prompt);
}

}  // namespace cli
