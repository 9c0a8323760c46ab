#pragma once
// Starting a program without waiting for it: the network alarm and the command server's start. The
// monitor goes through this seam so a test can see what would have run without running it.
#include "platform/Process.h"

namespace mqcontrol {

class ProgramLauncher {
  public:
    virtual ~ProgramLauncher() = default;
    // Starts the program and returns at once; 0 or the start error (ENOENT when it is not found).
    virtual int Launch(const platform::ProcessSpec& spec) = 0;
};

// Starts real processes, hidden from any console, reaped in the background.
class DetachedLauncher final : public ProgramLauncher {
  public:
    int Launch(const platform::ProcessSpec& spec) override { return platform::StartDetached(spec); }
};

}  // namespace mqcontrol
