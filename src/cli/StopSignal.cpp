/*
 * Turns SIGINT and SIGTERM into one flag that is set by the handler or by RequestStop, read
 * through StopRequested, and not cleared again.
 */
#include "cli/StopSignal.h"

#include <signal.h>

namespace cli {
namespace {

// volatile sig_atomic_t is the type a handler may portably write.
volatile sig_atomic_t stopRequested = 0;

extern "C" void OnStopSignal(int) {
    stopRequested = 1;
}

}  // namespace

void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a pass's file and queue calls go on undisturbed
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() {
    return stopRequested != 0;
}

void RequestStop() {
    stopRequested = 1;
}

bool SignalStop(int processId) {
    return ::kill(processId, SIGTERM) == 0;
}

}  // namespace cli
