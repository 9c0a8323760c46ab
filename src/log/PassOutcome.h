#pragma once
// How each kind of pass in a home last ended, for whoever asks whether the station is healthy
// (stationctl status, a monitoring system): one file per kind beside the pass locks,
//   <home>/run/send.last, <home>/run/receive.last
// holding one line, replaced whole when a pass ends (and, for a pass that was not ok, the same line in
// run/send.fault, run/receive.fault, so that a monitor still sees it after later passes went well),
//   result=ok|faults|failed started=YYYY/MM/DD-hh:mm:ss ended=YYYY/MM/DD-hh:mm:ss pid=N program=NAME
//   summary=TEXT
// TEXT (GBK) runs to the line end. A pass that loaded an MQ library adds a second line naming it,
//   mq=PATH
// so that whoever watches the station sees whether IBM MQ or the stand-in carried the messages without
// loading anything or reading the secret store. A pass that could not take its turn (another held the lock)
// is not a pass and leaves the file as it was.
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/PassLock.h"

namespace logs {

enum class PassResult {
    Ok,      // everything of the pass was done
    Faults,  // the work found faults in what it was given (a rejected flat file, a quarantined receipt)
    Failed,  // the pass could not do its work (a directory, a move, a receive or a delivery failed)
};

struct PassOutcome {
    PassResult result = PassResult::Ok;
    std::string started;  // FormatNow texts
    std::string ended;
    int pid = 0;
    std::string program;
    std::string summary;    // one line, GBK
    std::string mqLibrary;  // the MQ library the pass loaded; empty when it loaded none

    bool operator==(const PassOutcome&) const = default;
};

// "ok", "faults", "failed".
const char* PassResultName(PassResult result);

// The file of `kind` in `homeDir` (with or without its trailing separator).
std::string PassOutcomePath(std::string_view homeDir, platform::PassKind kind);

// Writes the line of a pass of `kind` that began at `started` and ends now, with this process's id and
// name, and the line of the MQ library it loaded when `mqLibrary` is not empty; a line end in the
// summary or the path becomes a blank. Replaces the file atomically, making run/ when
// missing; a pass that was not ok replaces the kind's last fault as well. Returns 0 or the error number.
int RecordPassOutcome(std::string_view homeDir, platform::PassKind kind, const platform::Clock& clock,
                      std::string_view started, PassResult result, std::string_view summary,
                      std::string_view mqLibrary = {});

// ReadPassOutcome besides 0: no pass of the kind has ended in the home yet / the file is not a line of
// the form above.
inline constexpr int kNoPassOutcome = 1;
inline constexpr int kPassOutcomeUnreadable = -1;
inline constexpr int kPassOutcomeDenied = -2;  // the file is there, its reader may not read it

// Reads the last outcome of `kind` in `homeDir`. Returns 0, kNoPassOutcome, kPassOutcomeUnreadable,
// kPassOutcomeDenied.
int ReadPassOutcome(std::string_view homeDir, platform::PassKind kind, PassOutcome& out);

// Reads the last outcome of `kind` that was not ok (the pass found faults or failed); the same returns.
int ReadPassFault(std::string_view homeDir, platform::PassKind kind, PassOutcome& out);

}  // namespace logs
