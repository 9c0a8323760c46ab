// The operator console of the station. It takes no arguments and runs in the station's home.
#include "app/ConsoleApp.h"
#include "platform/StationEnvironment.h"

int main(int argc, char** argv) {
    platform::TakeStationEnvironment();  // once, before anything reads it
    app::ConsoleApp application(argc, argv);
    return application.Run();
}
