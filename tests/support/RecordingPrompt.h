#pragma once
// Records what the core showed or asked the operator, and answers questions from a script.
#include <deque>
#include <string>
#include <vector>

#include "platform/OperatorPrompt.h"

namespace testing_support {

class RecordingPrompt final : public platform::OperatorPrompt {
  public:
    struct Shown {
        std::string text, caption;
        platform::PromptIcon icon;
        bool question;
    };
    void Notify(std::string_view text, std::string_view caption, platform::PromptIcon icon) override {
        shown.push_back({std::string(text), std::string(caption), icon, false});
    }
    bool Ask(std::string_view text, std::string_view caption, platform::PromptIcon icon,
             bool defaultYes) override {
        shown.push_back({std::string(text), std::string(caption), icon, true});
        if (answers.empty()) return defaultYes;
        bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::vector<Shown> shown;
    std::deque<bool> answers;  // next answers to Ask; the default button when empty
};

}  // namespace testing_support
