#pragma once
// The console's message boxes for stationctl: the text (and its caption) on stderr, a question
// answered as the command's options say. Safe to call from the channel monitor's thread.
#include <mutex>
#include <string_view>

#include "platform/OperatorPrompt.h"

namespace cli {

class CliPrompt final : public platform::OperatorPrompt {
  public:
    enum class Answer {
        No,        // nobody is there to answer: every question gets "no"
        Yes,       // --yes was given
        Terminal,  // ask on the terminal when there is one, else "no"
    };
    // `quiet` leaves the answer unprinted (for commands whose questions are not the operator's).
    explicit CliPrompt(Answer answer = Answer::No, bool quiet = false) : answer_(answer), quiet_(quiet) {}

    void Notify(std::string_view text, std::string_view caption, platform::PromptIcon icon) override;
    bool Ask(std::string_view text, std::string_view caption, platform::PromptIcon icon,
             bool defaultYes) override;

  private:
    Answer answer_;
    bool quiet_;
    std::mutex lock_;
};

}  // namespace cli
