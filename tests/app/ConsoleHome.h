#pragma once
// A station home for the tests of the windows: the current directory and the program's directory
// while a test runs, with its own registry file, a clock that stands still, recording stand-ins for
// the operator, the passes and started programs, and a queue manager that answers or not.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ConsoleDialog.h"
#include "log/AuxLog.h"
#include "log/HVLog.h"
#include "mqcontrol/MqLibrary.h"
#include "mqcontrol/ProgramLauncher.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/FixedClock.h"
#include "platform/Registry.h"
#include "settings/SystemSettings.h"
#include "support/RecordingPrompt.h"
#include "support/TempHome.h"

namespace apptest {

// A config.ini as an installation writes it: one upload and one download item.
inline constexpr std::string_view kConfig =
    "[ITEMS]\r\n"
    "[UPDIR]\r\nName=上载目录\r\nDealMode=0\r\nUpdownloadPath=up/\r\nErrDir=err/\r\nBackupDir=bak/"
    "\r\nNote=舱单\r\n"
    "[DWONDIR]\r\nName=下载目录\r\nDealMode=1\r\nUpdownloadPath=down/\r\nErrDir=derr/\r\nBackupDir=dbak/\r\n"
    "Note=回执\r\n"
    "[/ITEMS]\r\n"
    "[SYS]\r\nuLogElapse=5000\r\nuPutElapse=30000\r\nuGetElapse=60000\r\nSystemName=MFT\r\nUpDownMode=0\r\n"
    "ErrMode=1\r\n[/SYS]\r\n";

// The queue manager behind the MQ entry points: MQCONN succeeds while it is up.
struct FakeQueueManager {
    static std::atomic<bool>& Up() {
        static std::atomic<bool> up{true};
        return up;
    }
    static mqcontrol::MqEntryPoints EntryPoints() {
        mqcontrol::MqEntryPoints api;
        api.MQCONN = [](PMQCHAR, PMQHCONN h, PMQLONG cc, PMQLONG rc) {
            *h = 1;
            *cc = Up() ? MQCC_OK : MQCC_FAILED;
            *rc = Up() ? MQRC_NONE : MQRC_Q_MGR_NOT_AVAILABLE;
        };
        api.MQDISC = [](PMQHCONN h, PMQLONG cc, PMQLONG rc) {
            *h = 0;
            *cc = MQCC_OK;
            *rc = MQRC_NONE;
        };
        // nothing else is reached while no channel is monitored
        api.MQOPEN = [](MQHCONN, PMQVOID, MQLONG, PMQHOBJ, PMQLONG cc, PMQLONG rc) { Refuse(cc, rc); };
        api.MQCLOSE = [](MQHCONN, PMQHOBJ, MQLONG, PMQLONG cc, PMQLONG rc) { Refuse(cc, rc); };
        api.MQPUT = [](MQHCONN, MQHOBJ, PMQVOID, PMQVOID, MQLONG, PMQVOID, PMQLONG cc, PMQLONG rc) {
            Refuse(cc, rc);
        };
        api.MQGET = [](MQHCONN, MQHOBJ, PMQVOID, PMQVOID, MQLONG, PMQVOID, PMQLONG, PMQLONG cc, PMQLONG rc) {
            Refuse(cc, rc);
        };
        api.mqCreateBag = [](MQLONG, PMQHBAG, PMQLONG cc, PMQLONG rc) { Refuse(cc, rc); };
        api.mqDeleteBag = [](PMQHBAG, PMQLONG cc, PMQLONG rc) { Refuse(cc, rc); };
        api.mqAddString = [](MQHBAG, MQLONG, MQLONG, PMQCHAR, PMQLONG cc, PMQLONG rc) { Refuse(cc, rc); };
        api.mqAddInteger = [](MQHBAG, MQLONG, MQLONG, PMQLONG cc, PMQLONG rc) { Refuse(cc, rc); };
        api.mqExecute = [](MQHCONN, MQLONG, MQHBAG, MQHBAG, MQHBAG, MQHOBJ, MQHOBJ, PMQLONG cc, PMQLONG rc) {
            Refuse(cc, rc);
        };
        api.mqCountItems = [](MQHBAG, MQLONG, PMQLONG, PMQLONG cc, PMQLONG rc) { Refuse(cc, rc); };
        api.mqInquireBag = [](MQHBAG, MQLONG, MQLONG, PMQHBAG, PMQLONG cc, PMQLONG rc) { Refuse(cc, rc); };
        api.mqInquireString = [](MQHBAG, MQLONG, MQLONG, MQLONG, PMQCHAR, PMQLONG, PMQLONG, PMQLONG cc,
                                 PMQLONG rc) { Refuse(cc, rc); };
        api.mqInquireInteger = [](MQHBAG, MQLONG, MQLONG, PMQLONG, PMQLONG cc, PMQLONG rc) {
            Refuse(cc, rc);
        };
        return api;
    }
    static void Refuse(PMQLONG cc, PMQLONG rc) {
        *cc = MQCC_FAILED;
        *rc = MQRC_Q_MGR_NOT_AVAILABLE;
    }
};

// Records every pass with the state of the console at that moment; `during` runs inside the pass.
class RecordingPasses final : public console::PassRunner {
  public:
    struct Pass {
        char kind;  // 'S' send, 'R' receive
        settings::SystemSettings settings;
        bool sending, receiving;
    };
    int SendPass(settings::Station&, const settings::SystemSettings& s) override { return Record('S', s); }
    int ReceivePass(settings::Station&, const settings::SystemSettings& s) override { return Record('R', s); }

    std::string Kinds() const {
        std::string k;
        for (const Pass& p : passes) k += p.kind;
        return k;
    }

    app::ConsoleDialog* console = nullptr;
    std::function<void(char)> during;
    std::vector<Pass> passes;

  private:
    int Record(char kind, const settings::SystemSettings& s) {
        passes.push_back({kind, s, console && console->Sending(), console && console->Receiving()});
        if (during) during(kind);
        return 0;
    }
};

class RecordingLauncher final : public mqcontrol::ProgramLauncher {
  public:
    int Launch(const platform::ProcessSpec& spec) override {
        launched.push_back(spec.argv);
        return 0;
    }
    std::vector<std::vector<std::string>> launched;
};

class ConsoleHome {
  public:
    ConsoleHome()
        : registry(home.File("config/registry.ini")),
          auxLog(home.Dir(), clock),
          oldDir_(platform::GetCurrentDirectory()),
          oldModuleDir_(platform::GetEnv("STATION_MODULE_DIR")) {
        platform::SetCurrentDirectory(home.Path());
        platform::SetEnv("STATION_MODULE_DIR", home.Dir());
        station.HomeDir = home.Path();
        home.Write("log/.keep", "");
        clock.SetLocal(2026, 5, 6, 9, 0, 0);
        logs::HVLogConfigure(home.Dir(), clock);
        FakeQueueManager::Up() = true;
    }
    ~ConsoleHome() {
        console.reset();
        logs::HVLogConfigure("", platform::DefaultClock());
        platform::SetCurrentDirectory(oldDir_);
        if (oldModuleDir_)
            platform::SetEnv("STATION_MODULE_DIR", *oldModuleDir_);
        else
            platform::UnsetEnv("STATION_MODULE_DIR");
    }
    ConsoleHome(const ConsoleHome&) = delete;
    ConsoleHome& operator=(const ConsoleHome&) = delete;

    // A complete home: settings, sender ID, no automatic start, a queue manager without channels in
    // the registry and the scripts that start and stop it.
    void WriteStation(std::string_view config = kConfig) {
        home.Write("config/config.ini", config);
        home.Write("config/port.ini", "000000000000012345");
        home.Write("config/VOZUririv.ini",
                   "[Dir]\r\nMQHostDir=mqhost/\r\n[AutoStart]\r\nAutoStart=0\r\nTimeSlot=5\r\n");
        registry.SetString("SOFTWARE\\Harvo\\MQ\\CONFIG", "qmname", "QMTEST");
        registry.SetDword("SOFTWARE\\Harvo\\MQ\\CONFIG", "chlcount", 0);
        // the scripts the queue manager's buttons run: the .bat files on Windows, their shell
        // counterparts elsewhere
#ifdef _WIN32
        home.Write("mqhost/st.bat", "@exit /b 0\r\n");
        home.Write("mqhost/sd.bat", "@exit /b 0\r\n");
#else
        home.Write("mqhost/st.sh", "exit 0\n");
        home.Write("mqhost/sd.sh", "exit 0\n");
#endif
    }

    // The console as the program starts it, with the MQ library bound to the fake queue manager.
    app::ConsoleDialog& Start() {
        library.Adopt(FakeQueueManager::EntryPoints());
        mqcontrol::MonitorOptions monitor;
        monitor.timing =
            mqcontrol::MonitorTiming{std::chrono::milliseconds(50), 20, std::chrono::milliseconds(10)};
        monitor.alarmCommand = mqcontrol::AlarmCommand{};
        mqcontrol::MqControlContext control;
        control.connectAttempts = 2;
        control.connectRetry = std::chrono::milliseconds(1);
        control.scriptTimeout = std::chrono::milliseconds(10000);
        console = std::make_unique<app::ConsoleDialog>(app::ConsoleServices{
            station, prompt, clock, registry, auxLog, library, launcher, passes, monitor, control});
        passes.console = console.get();
        return *console;
    }

    // The texts shown to the operator so far, in order.
    std::vector<std::string> Shown() const {
        std::vector<std::string> texts;
        for (const auto& s : prompt.shown) texts.push_back(s.text);
        return texts;
    }

    testing_support::TempHome home;
    platform::FixedClock clock;
    testing_support::RecordingPrompt prompt;
    settings::Station station;
    platform::Registry registry;
    logs::AuxLog auxLog;
    mqcontrol::MqLibrary library;
    RecordingLauncher launcher;
    RecordingPasses passes;
    std::unique_ptr<app::ConsoleDialog> console;

  private:
    std::string oldDir_;
    std::optional<std::string> oldModuleDir_;
};

template <typename T = QWidget>
T* Child(QWidget& parent, int id) {
    return parent.findChild<T*>(QString::number(id));
}

// Runs `action` on the next modal dialog that opens, from inside its own event loop.
inline void OnNextModal(std::function<void(QDialog&)> action) {
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        timer->stop();
        timer->deleteLater();
        action(*dialog);
    });
    timer->start(5);
}

}  // namespace apptest
