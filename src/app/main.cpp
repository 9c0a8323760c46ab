// The operator console of the station. It takes no arguments and runs in the station's home.
#include "app/ConsoleApp.h"
#include "platform/ProcessSafety.h"
#include "platform/StationEnvironment.h"

int main(int argc, char** argv) {
    platform::ProtectProcess();  // before a secret is read or a file made; the console has no stderr to tell
    platform::TakeStationEnvironment();  // once, before anything reads it
    app::ConsoleApp application(argc, argv);
    return application.Run();
}
