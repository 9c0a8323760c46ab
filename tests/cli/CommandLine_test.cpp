// Every stationctl command and subcommand reads its line through the one parser: --help helps, a line
// that does not parse is refused in the same words with the command's usage exit code, before any work.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/RunStationctl.h"

namespace {

using testing_support::RunStationctl;
using testing_support::TempHome;

// The names listed under `heading` of a help text: lines of one lower-case word after the heading.
std::vector<std::string> Listed(const std::string& help, const std::string& heading, bool indented) {
    std::vector<std::string> names;
    // Without the heading the stream is empty and so is the result. The caller relies on this for
    // commands that have no subcommands.
    std::istringstream in(
        help.substr(help.find(heading) == std::string::npos ? help.size() : help.find(heading)));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::string word = line;
        if (indented) {
            // The indented block ends at the first line that does not start with two blanks. From
            // "  send   text" the word between the indent and the next blank is kept, here "send";
            // a line indented more deeply gives an empty word and is dropped below.
            if (word.rfind("  ", 0) != 0) break;
            word = word.substr(2, word.find(' ', 2) - 2);
        }
        // In an unindented list nothing marks the end, so the scan runs through the rest of the
        // help and keeps only lines that consist of one lower-case word, hyphens allowed.
        if (!word.empty() && word.find(' ') == std::string::npos && word.back() != ':' &&
            word.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") == std::string::npos)
            names.push_back(word);
    }
    return names;
}

// Status answers as a monitoring plugin: a line it cannot read is UNKNOWN.
int UsageExit(const std::string& command) {
    return command == "status" ? 3 : 2;
}

TEST(CommandLine, EveryCommandHelpsAndRefusesAnUnknownOptionInTheSameWords) {
    TempHome home;
    auto list = RunStationctl(home, {"--help"});
    ASSERT_EQ(list.exitCode, 0);
    // The lines to try come from the program's own help, so a command added there is tested
    // without a change here.
    std::vector<std::vector<std::string>> lines;
    for (const std::string& command : Listed(list.output, "commands:", true)) {
        auto help = RunStationctl(home, {command, "--help"});
        lines.push_back({command});
        for (const std::string& sub : Listed(help.output, "Subcommands:", false))
            lines.push_back({command, sub});
    }
    // A lower bound, so that the loop below cannot pass by having found no commands.
    ASSERT_GE(lines.size(), 20u) << list.output;  // 13 commands and 8 subcommands today

    for (const auto& line : lines) {
        std::string shown = line.size() == 1 ? line[0] : line[0] + " " + line[1];
        SCOPED_TRACE(shown);
        std::vector<std::string> args = line;
        args.push_back("--help");
        auto help = RunStationctl(home, args);
        EXPECT_EQ(help.exitCode, 0);
        // rfind with position 0 matches only at the start, so the usage line has to come first.
        EXPECT_EQ(help.output.rfind("usage: stationctl " + shown, 0), 0u) << help.output;
        EXPECT_NE(help.output.find("Exit status"), std::string::npos) << help.output;

        // Takes the place of --help and leaves the command and subcommand before it as they are.
        args.back() = "--no-such-option";
        auto refused = RunStationctl(home, args);
        EXPECT_EQ(refused.exitCode, UsageExit(line[0]));
        // The whole output is compared, so nothing else may be printed. The message names only the
        // command, even for a subcommand: a refused "mq start" begins with "stationctl mq:".
        EXPECT_EQ(refused.output, "stationctl " + line[0] +
                                      ": unknown argument '--no-such-option'\n(stationctl " + line[0] +
                                      " --help tells more)\n");
    }
    EXPECT_EQ(home.Exists("log"), false) << "a refused line did no work";
}

TEST(CommandLine, TypesRangesAndMissingValuesAreRefusedByTheDefinition) {
    TempHome home;
    struct {
        std::vector<std::string> args;
        std::string says;  // the first line on stderr, after "stationctl COMMAND: "
    } cases[] = {
        {{"send", "--wait", "86401"}, "--wait needs a number of seconds from 0 to 86400"},
        {{"receive", "--wait", "soon"}, "--wait needs a number of seconds from 0 to 86400"},
        {{"send", "--wait"}, "--wait needs a value"},
        {{"mq", "monitor", "--interval", "0"}, "--interval needs a number of seconds (1 to 99999)"},
        {{"mq", "stop", "--mq-host-dir", ""}, "--mq-host-dir needs a directory"},
        {{"mq"}, "needs a command: start, stop, status, monitor"},
        {{"mq", "restart"}, "unknown mq command 'restart'"},
        {{"status", "--critical-age", "-5"}, "--critical-age needs a number of seconds"},
        {{"mqsetup", "--net", "2"}, "--net needs 0 or 1"},
        {{"mqsetup", "remove"}, "ACTION is create, write, progress-queue or runtypes, not 'remove'"},
        {{"mqrunning", "12a"}, "WPARAM needs a number (0 marks running)"},
        {{"mqrunning"}, "WPARAM is required"},
        {{"header", "a.mft", "b.mft"}, "unknown argument 'b.mft'"},
        {{"demo", "init", "new-home", "--card", "floppy"}, "--card takes software or softhsm, not 'floppy'"},
        {{"card", "init", "--pin", "1111"}, "the PIN is never taken on the command line"},
        {{"settings", "set-pin", "--pin", "1111"}, "unknown argument '--pin'"},
#ifndef _WIN32
        // a line that parses, refused by the work: the action is written where the work still holds it
        {{"service", "install"}, "Windows only"},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        auto run = RunStationctl(home, c.args);
        EXPECT_EQ(run.exitCode, UsageExit(c.args[0]));
        EXPECT_EQ(run.output.rfind("stationctl " + c.args[0] + ": " + c.says, 0), 0u) << run.output;
    }
    EXPECT_FALSE(home.Exists("new-home"));
}

}  // namespace
