#pragma once
// MQSC as runmqsc reads it: the commands the configuration tool's generated files hold (DEFINE QLOCAL,
// QREMOTE and CHANNEL; START, STOP and RESET CHANNEL; DISPLAY; comments; END), answered as MQ does.
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "mqstandin/QueueManagerStore.h"

namespace mqstandin {

// runmqsc's exit codes.
inline constexpr int kMqscAllDone = 0;
inline constexpr int kMqscSomeFailed = 10;  // a syntax error or a command that could not be carried out
inline constexpr int kMqscNotRun = 20;      // no command ran: the queue manager is not available

// One word of a command: KEYWORD or KEYWORD(value). Keywords are upper case; unquoted values are
// folded to upper case, quoted ones kept as written ('' stands for one quote).
struct MqscWord {
    std::string keyword;
    bool hasValue = false;
    std::string value;
};

// A comment line or a whole command with its continuation lines joined.
struct MqscLine {
    bool comment = false;
    std::string text;
};

// Reads MQSC text line by line, as runmqsc on Linux does: lines end with LF, and a CR before it stays
// part of the line (so it is no blank, and a command ending in one is a syntax error). Blank lines are
// skipped, a line with '*' in its first column is a comment (also between the lines of a continued
// command), a last non-blank '-' continues with the next line as it stands and '+' with the next line
// from its first non-blank. Returns false at the end of the input.
class MqscReader {
  public:
    explicit MqscReader(std::istream& in) : in_(in) {}
    bool Next(MqscLine& out);

  private:
    std::istream& in_;
};

// Splits a command into words, separated by blanks or commas. False with `error` set to the segment
// where the syntax fails (an unbalanced quote or parenthesis, a value without keyword).
bool SplitMqsc(std::string_view command, std::vector<MqscWord>& out, std::string& error);

struct MqscOptions {
    bool echo = true;         // show each command before its answer, as runmqsc does
    bool verifyOnly = false;  // runmqsc -v: check the syntax, change nothing
};

// Carries out the MQSC read from `in` against a running queue manager and writes runmqsc's answers to
// `out`. Returns kMqscAllDone, kMqscSomeFailed or kMqscNotRun.
int RunMqsc(QueueManagerStore& store, std::istream& in, std::ostream& out, const MqscOptions& options = {});

// MQ's names of channel statuses (RUNNING for MQCHS_RUNNING, ...); nullptr for an unknown value.
const char* ChannelStatusName(int status);
// The MQCHS_* value of a status name, any letter case; -1 when unknown.
int ChannelStatusValue(std::string_view name);

}  // namespace mqstandin
