// The operator console of the station. It takes no arguments and runs in the station's home.
#include "app/ConsoleApp.h"

int main(int argc, char** argv) {
    app::ConsoleApp application(argc, argv);
    return application.Run();
}
