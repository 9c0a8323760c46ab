#pragma once
// The application object: one per process. It brings up the window system, the station's logger, the
// operator prompt and everything the console works with, shows the console modally and ends the
// program when the console closes.
#include <QApplication>

namespace app {

class ConsoleApp {
  public:
    ConsoleApp(int& argc, char** argv);
    // Shows the console until it closes; the program's exit status.
    int Run();

  private:
    QApplication application_;
};

}  // namespace app
