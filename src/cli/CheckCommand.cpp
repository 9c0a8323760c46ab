// stationctl check: runs the validator of each flat file's type over every line, as the send pass
// would before signing, without sending anything.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "log/HVLog.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "upload/FlatLines.h"
#include "upload/MessageTypes.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: stationctl check [--type mft|ent|trn|cop] [--module NAME] FILE...\n"
    "Checks every line of each flat file with the validator of its type and prints\n"
    "FILE:LINE: OK or FILE:LINE: followed by the reason the line would be refused.\n"
    "\n"
    "  --type T       check every FILE as type T (default: from each file's extension,\n"
    "                 .mft manifest, .ent declaration, .trn transfer, .cop entrustment)\n"
    "  --module NAME  log module of the validators' day-log lines (default: check); they are\n"
    "                 written under log/ of the current directory, and only when it exists\n"
    "\n"
    "Exit status: 0 every line passed, 1 a line was refused, 2 usage error or a file that\n"
    "could not be read (the other files are still checked).\n";

struct Options {
    const upload::MessageType* type = nullptr;
    std::string module = "check";
    std::vector<std::string> files;
};

int UsageError(const std::string& text) {
    std::fprintf(stderr, "stationctl check: %s\n(stationctl check --help tells more)\n", text.c_str());
    return kExitUsage;
}

// Returns 0 with `opt` filled, or the exit code of a usage error (already reported).
int ParseOptions(const std::vector<std::string>& args, Options& opt) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (optionsEnded || a.empty() || a[0] != '-' || a == "-") {
            opt.files.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        std::string name = a, value;
        bool hasValue = false;
        if (std::size_t eq = a.find('='); eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            hasValue = true;
        }
        if (name != "--type" && name != "--module") return UsageError("unknown option '" + a + "'");
        if (!hasValue) {
            if (i + 1 >= args.size()) return UsageError(name + " needs a value");
            value = args[++i];
        }
        if (name == "--type") {
            opt.type = upload::FindMessageType(value);
            if (!opt.type) return UsageError("unknown type '" + value + "' (mft, ent, trn or cop)");
        } else {
            if (value.empty() || value.find('/') != std::string::npos || value == "." || value == "..")
                return UsageError("--module needs a plain name");
            opt.module = value;
        }
    }
    if (opt.files.empty()) return UsageError("no file given");
    return 0;
}

enum class FileOutcome { Passed, Refused, Unreadable };

// Checks one file and prints one line per data line.
FileOutcome CheckFile(const std::string& path, const upload::MessageType& type,
                      const upload::CheckContext& ctx) {
    std::string content;
    if (int e = platform::ReadWholeFile(path, content); e != 0) {
        std::fflush(stdout);  // keeps the message in its place among the lines already printed
        std::fprintf(stderr, "stationctl check: cannot read %s: %s\n", path.c_str(),
                     platform::ErrorText(e).c_str());
        return FileOutcome::Unreadable;
    }
    bool allPassed = true;
    upload::FlatLines lines(content);
    std::string_view text;
    std::string errText;
    while (lines.Next(text)) {
        errText.clear();
        bool passed = type.check(ctx, text, errText) >= 0;
        std::string shown = passed ? std::string("OK") : ConsoleText(errText);
        std::printf("%s:%d: %s\n", path.c_str(), lines.LineNumber(), shown.c_str());
        allPassed = allPassed && passed;
    }
    return allPassed ? FileOutcome::Passed : FileOutcome::Refused;
}

int RunCheck(const std::vector<std::string>& args) {
    if (WantsHelp(args)) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    Options opt;
    if (int r = ParseOptions(args, opt); r != 0) return r;

    std::vector<const upload::MessageType*> types;
    for (const std::string& f : opt.files) {
        const upload::MessageType* t = opt.type ? opt.type : upload::MessageTypeOfFile(f);
        if (!t) return UsageError("cannot tell the type of " + f + " from its extension; use --type");
        types.push_back(t);
    }

    upload::CheckContext ctx;
    ctx.module = opt.module;
    ctx.logging = platform::IsDirectory("log");
    if (ctx.logging) logs::HVLogConfigure("", platform::DefaultClock());

    bool refused = false, unreadable = false;
    for (std::size_t i = 0; i < opt.files.size(); ++i) {
        FileOutcome o = CheckFile(opt.files[i], *types[i], ctx);
        refused = refused || o == FileOutcome::Refused;
        unreadable = unreadable || o == FileOutcome::Unreadable;
    }
    std::fflush(stdout);
    if (unreadable) return kExitUsage;
    return refused ? kExitFaults : kExitOk;
}

const CommandRegistrar kRegistrar("check", "check flat files line by line as the send pass would", &RunCheck);

}  // namespace
}  // namespace cli
