#pragma once
// SIGINT and SIGTERM as a request to stop after the work in hand, for the commands that run until
// stopped (run, peer, mq monitor). On Windows: Ctrl+C, Ctrl+Break, the console being closed, and the
// service control manager's stop request (cli/Service.h).

namespace cli {

// Installs the handlers; from then on StopRequested() tells whether a signal came.
void CatchStopSignals();
bool StopRequested();
// Asks the running command to stop as a signal would (the Windows service's stop request).
void RequestStop();
// Asks another stationctl to stop as CatchStopSignals() lets it hear: SIGTERM on POSIX, on Windows
// the named event "Local\\station-stop-PID" it waits on. False when it cannot be reached.
bool SignalStop(int processId);

}  // namespace cli
