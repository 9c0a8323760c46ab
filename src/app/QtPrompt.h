#pragma once
// The operator prompt of the windowed station: message boxes with the caption, icon and buttons the
// core asks for, and the wait cursor.
#include <QString>

#include "platform/OperatorPrompt.h"

namespace app {

// The product title: the console's caption and the caption of every message box given none.
QString ProgramTitle();

class QtPrompt final : public platform::OperatorPrompt {
  public:
    // Shows an OK message box over the active window and waits for it. Called from another thread
    // (the channel monitor) the box is handed to the window thread and the caller goes on, so a
    // thread that the window thread waits for can never hang on a box.
    void Notify(std::string_view text, std::string_view caption, platform::PromptIcon icon) override;
    // Asks with Yes and No, `defaultYes` choosing the default button; true for Yes. From another
    // thread the question is asked on the window thread and the caller waits for the answer.
    bool Ask(std::string_view text, std::string_view caption, platform::PromptIcon icon,
             bool defaultYes) override;
};

// Shows or removes the wait cursor over the whole application; a second show is a no-op.
class WaitCursor {
  public:
    ~WaitCursor() { Show(false); }
    void Show(bool shown);
    bool Shown() const { return shown_; }

  private:
    bool shown_ = false;
};

}  // namespace app
