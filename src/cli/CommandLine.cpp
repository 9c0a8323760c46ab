// How stationctl reads a command line: the commands' registry, one help layout and one wording of a
// bad line for every command.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>

#include "cli/Command.h"
#include "cli/Console.h"

namespace cli {
namespace {

std::vector<CommandInfo>& Registry() {
    static std::vector<CommandInfo> commands;
    return commands;
}

}  // namespace

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: stationctl COMMAND [options]\n"
                 "Runs the station's work without a window, in the current directory (the station's home).\n"
                 "\ncommands:\n");
    for (const auto& c : Commands()) std::fprintf(to, "  %-10s %s\n", c.name.c_str(), c.summary.c_str());
    std::fprintf(to,
                 "\n'stationctl COMMAND --help' tells more. Exit status: 0 done, 1 faults found, "
                 "2 usage or set-up error, 4 another pass of the kind runs in the home, 5 the home cannot be "
                 "written.\n");
}

namespace {

// Every command's help alike: the usage line first, then what the command does, its arguments, its
// options, its subcommands with their options, and the footer (the exit status).
class HelpFormatter final : public CLI::Formatter {
  public:
    HelpFormatter() {
        label("Usage", "usage");
        column_width(24);
    }
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub) return make_expanded(app);
        std::stringstream out;
        out << make_usage(app, name) << make_description(app) << make_positionals(app)
            << make_groups(app, mode) << make_subcommands(app, mode) << '\n'
            << make_footer(app);
        return out.str();
    }
};

// A one-line text broken at blanks into lines of at most `width` bytes; a text with its own line
// breaks is left as its author broke it.
std::string Wrap(std::string text, std::size_t width) {
    if (text.find('\n') != std::string::npos) return text;
    for (std::size_t start = 0; text.size() - start > width;) {
        std::size_t blank = text.rfind(' ', start + width);
        if (blank == std::string::npos || blank <= start) break;
        text[blank] = '\n';
        start = blank + 1;
    }
    return text;
}

// The commands write their help texts as every literal of the station, in GBK; the terminal reads
// UTF-8. Descriptions lose their last line end (the formatter puts its own) and long lines are broken.
void HelpToTerminal(CLI::App& app) {
    std::string description = ConsoleText(app.get_description());
    while (!description.empty() && description.back() == '\n') description.pop_back();
    app.description(Wrap(description, 100));
    app.footer(ConsoleText(app.get_footer()));
    for (CLI::Option* o : app.get_options()) o->description(Wrap(ConsoleText(o->get_description()), 76));
    for (CLI::App* sub : app.get_subcommands([](CLI::App*) { return true; })) HelpToTerminal(*sub);
}

bool HasSubcommands(CLI::App& app) {
    return !app.get_subcommands([](CLI::App*) { return true; }).empty();
}

// What is wrong with the line, in the same words for every command.
std::string Wording(const CLI::ParseError& e, CLI::App& app, const std::string& name) {
    // CLI11 checks what is required before it looks at what is left over; the word it did not know
    // is the better news ("init --colour" misses --pin-file because of a typing slip)
    std::vector<std::string> extras = app.remaining(true);
    const bool extrasOrRequired =
        dynamic_cast<const CLI::ExtrasError*>(&e) || dynamic_cast<const CLI::RequiredError*>(&e);
    CLI::App* at = app.get_subcommands().empty() ? &app : app.get_subcommands().front();
    const bool commandDue = HasSubcommands(*at) && at->get_subcommands().empty();
    if (extrasOrRequired && !extras.empty()) {
        const std::string& first = extras.front();
        if (first.rfind('-', 0) != 0 && commandDue) return "unknown " + name + " command '" + first + "'";
        return "unknown argument '" + first + "'";
    }
    if (dynamic_cast<const CLI::RequiredError*>(&e) && commandDue) {
        std::string names;
        for (const CLI::App* sub : at->get_subcommands([](const CLI::App*) { return true; }))
            names += (names.empty() ? "" : ", ") + sub->get_name();
        return "needs a command: " + names;
    }
    std::string what = e.what();
    // CLI11: "--type: 1 required TEXT missing"
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && what.find(" required ") != std::string::npos &&
        what.size() > 8 && what.compare(what.size() - 8, 8, " missing") == 0)
        return what.substr(0, what.find(':')) + " needs a value";
    // the validators' texts continue the option's name: "--wait needs a number of seconds ..."
    if (dynamic_cast<const CLI::ValidationError*>(&e)) {
        if (what.rfind(": ", 0) == 0)
            what.erase(0, 2);  // an option that takes a value only to refuse it has no name of its own
        else if (std::size_t colon = what.find(": "); colon != std::string::npos)
            what.erase(colon, 1);
    }
    return what;
}

}  // namespace

int RunCommand(const CommandInfo& command, std::vector<std::string> args, bool run) {
    CLI::App app;
    app.name("stationctl " + command.name);
    app.formatter(std::make_shared<HelpFormatter>());
    // an option given twice takes the last value, as a later option overrides an earlier one
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    RunFn work = command.define(app);
    HelpToTerminal(app);
    try {
        std::reverse(args.begin(), args.end());  // CLI11 takes the arguments last first
        app.parse(args);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
        return kExitOk;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "stationctl %s: %s\n(stationctl %s --help tells more)\n", command.name.c_str(),
                     Wording(e, app, command.name).c_str(), command.name.c_str());
        return command.usageExit;
    }
    return run ? work() : kExitOk;
}

CommandRegistrar::CommandRegistrar(std::string name, std::string summary, DefineFn define, int usageExit) {
    Registry().push_back({std::move(name), std::move(summary), define, usageExit});
}

const std::vector<CommandInfo>& Commands() {
    return Registry();
}

CLI::Validator WholeNumber(long long min, long long max, std::string what) {
    return CLI::Validator(
        [=](std::string& value) -> std::string {
            bool digits = !value.empty() && value.size() <= 18 &&
                          value.find_first_not_of("0123456789") == std::string::npos;
            if (digits && std::stoll(value) >= min && std::stoll(value) <= max) return {};
            return "needs " + what;
        },
        "");
}

void PrintOut(std::string_view gbk) {
    std::printf("%s\n", ConsoleText(gbk).c_str());
}

void PrintErr(std::string_view gbk) {
    std::fprintf(stderr, "%s\n", ConsoleText(gbk).c_str());
}

}  // namespace cli
