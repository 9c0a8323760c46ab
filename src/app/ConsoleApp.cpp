/*
 * Sets up the process in order: the Qt application first, then the logger, then the services, and
 * last the console that uses them. The services are locals of Run, and the console gets them
 * bundled in one structure; Run blocks in the modal loop until the window closes and returns 0
 * however it was closed. Log output goes to two places, a log directory under the working
 * directory and one under the module directory, and these may differ.
 */
#include "app/ConsoleApp.h"

#include "app/ConsoleDialog.h"
#include "app/QtPrompt.h"
#include "app/StationIcons.h"
#include "console/StationPasses.h"
#include "gui/DialogUnits.h"
#include "log/AuxLog.h"
#include "log/HVLog.h"
#include "mqcontrol/NetworkAlarm.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"
#include "settings/AssistDirs.h"

namespace app {

ConsoleApp::ConsoleApp(int& argc, char** argv) : application_(argc, argv) {
    QApplication::setApplicationName(ProgramTitle());
    QApplication::setWindowIcon(ProgramIcon());
    QApplication::setFont(gui::DialogFont());
}

int ConsoleApp::Run() {
    const platform::Clock& clock = platform::DefaultClock();
    // the station's home is the directory it is started in, as its settings and logs say
    const std::string home = platform::GetCurrentDirectory() + platform::kPathSep;
    logs::HVLogConfigure(home, clock);
    const std::string moduleDir = settings::ModuleDirectory();
    platform::CreateDirectory(moduleDir + "log");

    settings::Station station;
    QtPrompt prompt;
    platform::Registry registry = platform::Registry::Default();
    logs::AuxLog auxLog(moduleDir, clock);
    mqcontrol::MqLibrary library;
    mqcontrol::DetachedLauncher launcher;
    console::StationPasses passes(library, clock);

    mqcontrol::MonitorOptions monitor;
    monitor.alarmCommand = mqcontrol::ConfiguredAlarmCommand();
    mqcontrol::MqControlContext control;
    control.scriptOutputFile = home + "log" + platform::kPathSep + "mqscripts.log";
    platform::CreateDirectory(home + "log");

    // The console is declared last so that it is destroyed first; the services it refers to are
    // still alive while its destructor ends the monitor.
    ConsoleDialog console(ConsoleServices{station, prompt, clock, registry, auxLog, library, launcher, passes,
                                          monitor, control});
    console.exec();
    return 0;
}

}  // namespace app
