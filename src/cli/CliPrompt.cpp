/*
 * Writes messages and questions to stderr and settles each question by the answer mode fixed at
 * construction. Standard input is read only in Terminal mode, and only when it is a terminal. One
 * mutex covers both methods and stays held during that read, so another thread's message waits for
 * the reply.
 */
#include "cli/CliPrompt.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

#include "cli/Command.h"

namespace cli {
namespace {

void Show(std::string_view text, std::string_view caption) {
    PrintErr(caption.empty() ? std::string(text) : std::string(caption) + ": " + std::string(text));
}

}  // namespace

void CliPrompt::Notify(std::string_view text, std::string_view caption, platform::PromptIcon) {
    std::lock_guard<std::mutex> g(lock_);
    Show(text, caption);
}

bool CliPrompt::Ask(std::string_view text, std::string_view caption, platform::PromptIcon, bool) {
    std::lock_guard<std::mutex> g(lock_);
    Show(text, caption);
    if (answer_ == Answer::Yes) {
        if (!quiet_) PrintErr("-> yes (--yes)");
        return true;
    }
    if (answer_ == Answer::Terminal && ::isatty(STDIN_FILENO)) {
        std::fputs("[y/N] ", stderr);
        std::string reply;
        std::getline(std::cin, reply);
        // Anything else, an empty line or end of input included, means no.
        return reply == "y" || reply == "Y" || reply == "yes";
    }
    if (!quiet_) PrintErr("-> no (add --yes to answer yes)");
    return false;
}

}  // namespace cli
