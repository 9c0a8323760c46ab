#pragma once
// What the tests of the queue manager control share: a temporary home with its registry, a clock,
// the "mon"/"sta" logs, and recording stand-ins for the console, the operator and started programs.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "log/AuxLog.h"
#include "mqcontrol/ChannelMonitor.h"
#include "mqcontrol/MonitorSettings.h"
#include "mqcontrol/MqConsole.h"
#include "mqcontrol/ProgramLauncher.h"
#include "platform/FileSystem.h"
#include "platform/FixedClock.h"
#include "platform/Registry.h"
#include "support/RecordingPrompt.h"
#include "support/TempHome.h"

namespace mqtest {

class RecordingConsole final : public mqcontrol::MqConsole {
  public:
    void PostChannelStatus(int code) override {
        {
            std::lock_guard<std::mutex> g(lock);
            posted.push_back(code);
        }
        // shown at once, as the console's thread would soon after
        if (monitor) monitor->OnChannelStatus(code);
    }
    void ShowChannelStatus(int icon, std::string_view text) override {
        std::lock_guard<std::mutex> g(lock);
        shownIcon = icon;
        shownText = std::string(text);
    }
    void EnableControl(int id, bool enabled) override {
        std::lock_guard<std::mutex> g(lock);
        controls[id] = enabled;
    }
    void SetWaitCursor(bool shown) override {
        std::lock_guard<std::mutex> g(lock);
        cursor = shown;
        cursorChanges.push_back(shown);
    }
    void StopExchangeTimers() override { timersStopped = true; }
    void SetRunState(std::string_view text) override { runState = std::string(text); }
    void ClearAutoStart() override { autoStartCleared = true; }

    std::vector<int> Posted() {
        std::lock_guard<std::mutex> g(lock);
        return posted;
    }

    mqcontrol::ChannelMonitor* monitor = nullptr;
    std::mutex lock;
    std::vector<int> posted;
    int shownIcon = 0;
    std::string shownText;
    std::map<int, bool> controls;
    bool cursor = false;
    std::vector<bool> cursorChanges;
    bool timersStopped = false;
    std::string runState;
    bool autoStartCleared = false;
};

class RecordingLauncher final : public mqcontrol::ProgramLauncher {
  public:
    int Launch(const platform::ProcessSpec& spec) override {
        std::lock_guard<std::mutex> g(lock);
        launched.push_back(spec.argv);
        return result;
    }
    std::vector<std::vector<std::string>> Launched() {
        std::lock_guard<std::mutex> g(lock);
        return launched;
    }
    // How many launches ran `program` (argv[0] ends with it).
    int CountOf(const std::string& program) {
        std::lock_guard<std::mutex> g(lock);
        return static_cast<int>(std::count_if(launched.begin(), launched.end(), [&](const auto& argv) {
            return !argv.empty() && argv[0].size() >= program.size() &&
                   argv[0].compare(argv[0].size() - program.size(), program.size(), program) == 0;
        }));
    }
    std::mutex lock;
    std::vector<std::vector<std::string>> launched;
    int result = 0;
};

// An alarm command that is easy to recognise among the launches.
inline mqcontrol::AlarmCommand TestAlarm() {
    return mqcontrol::AlarmCommand{{"alarm-to-operator"}, {}};
}

struct TestBed {
    TestBed() : log(home.Dir(), clock), registry(home.File("config/registry.ini")) {
        clock.SetLocal(2024, 3, 5, 10, 0, 0);
        platform::CreateDirectory(home.File("log"));  // the logger adds only the module's level
    }

    // Writes the configuration tool's values: the queue manager and its channels.
    void WriteSettings(const std::string& qmgr, const std::vector<std::string>& channels) {
        const auto key = mqcontrol::kMqConfigKey;
        registry.SetString(key, "qmname", qmgr);
        for (std::size_t i = 0; i < channels.size(); ++i)
            registry.SetString(key, "chlname" + std::to_string(i), channels[i]);
        registry.SetDword(key, "chlcount", static_cast<std::uint32_t>(channels.size()));
    }

    mqcontrol::MonitorServices Services(const mqcontrol::MqLibrary& library, const platform::Clock& c) {
        return mqcontrol::MonitorServices{library, log, c, prompt, registry, console, launcher};
    }

    // Today's lines of a log module.
    std::vector<std::string> LogLines(const std::string& module) {
        std::string text;
        platform::ReadWholeFile(log.PathFor(module), text);
        std::vector<std::string> lines;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
    // How many of today's lines of a module contain a text.
    int LogCount(const std::string& module, const std::string& text) {
        auto lines = LogLines(module);
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const auto& l) { return l.find(text) != std::string::npos; }));
    }

    testing_support::TempHome home;
    platform::FixedClock clock;
    logs::AuxLog log;
    platform::Registry registry;
    testing_support::RecordingPrompt prompt;
    RecordingConsole console;
    RecordingLauncher launcher;
};

}  // namespace mqtest
