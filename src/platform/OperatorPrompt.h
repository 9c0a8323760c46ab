#pragma once
// The core never draws a message box: it tells or asks the operator through this seam. The console
// answers with real message boxes, stationctl prints to stderr, tests record what was shown.
// Texts and captions are GBK; an empty caption stands for the program's own title, as a message box
// given no caption shows it.
#include <string_view>

namespace platform {

enum class PromptIcon { None, Information, Warning, Error, Question };

class OperatorPrompt {
  public:
    virtual ~OperatorPrompt() = default;
    // Shows a message with an OK button and waits until it is acknowledged.
    virtual void Notify(std::string_view text, std::string_view caption, PromptIcon icon) = 0;
    // Asks a Yes/No question; returns true for Yes. `defaultYes` names the default button.
    virtual bool Ask(std::string_view text, std::string_view caption, PromptIcon icon = PromptIcon::Question,
                     bool defaultYes = true) = 0;
};

// Says nothing and answers every question with its default; for code run where nobody can answer.
class SilentPrompt final : public OperatorPrompt {
  public:
    void Notify(std::string_view, std::string_view, PromptIcon) override {}
    bool Ask(std::string_view, std::string_view, PromptIcon, bool defaultYes) override { return defaultYes; }
};

}  // namespace platform
