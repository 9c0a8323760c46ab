#include "cli/Console.h"

#include "platform/Gbk.h"
#include "platform/OutsideText.h"

namespace cli {

void PrepareConsole() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return {argv, argv + argc};
}

std::string ConsoleText(std::string_view gbk) {
    return platform::GbkToUtf8(platform::EscapeControlsForTerminal(gbk));
}

}  // namespace cli
