#pragma once
// SIGINT and SIGTERM as a request to stop after the work in hand, for the commands that run until
// stopped (run, peer).
#include <signal.h>

namespace cli {

// Installs the handlers; from then on StopRequested() tells whether a signal came.
void CatchStopSignals();
bool StopRequested();

}  // namespace cli
