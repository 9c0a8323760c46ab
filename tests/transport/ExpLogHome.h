#pragma once
// A temporary home whose "exp" day log the tests read back, with the clock standing at a known time.
#include <initializer_list>
#include <string>

#include "log/HVLog.h"
#include "platform/FixedClock.h"
#include "support/TempHome.h"

namespace testing_support {

class ExpLogHome : public TempHome {
  public:
    ExpLogHome() {
        clock.SetLocal(2026, 3, 4, 10, 20, 30);
        logs::HVLogConfigure(Dir(), clock);
    }
    ~ExpLogHome() { logs::HVLogConfigure("", platform::DefaultClock()); }

    // Everything the exp module logged so far.
    std::string ExpLog() const { return Read("log/exp/exp20260304.log"); }
    // Starts the exp log afresh for the next case of a table: the day logs are closed first, since a
    // file removed while open stays in place on Windows until its last handle goes (Wine cannot even
    // tell the open file that it was deleted).
    void ClearExpLog() {
        logs::HVLogConfigure(Dir(), clock);
        platform::RemoveFile(File("log/exp/exp20260304.log"));
    }
    // The day-log form of entries: time prefix, CR LF.
    static std::string Lines(std::initializer_list<std::string> entries) {
        std::string out;
        for (const auto& e : entries) out += "10:20:30 " + e + "\r\n";
        return out;
    }

    platform::FixedClock clock;
};

}  // namespace testing_support
