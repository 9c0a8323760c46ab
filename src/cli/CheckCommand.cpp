// stationctl check: runs the validator of each flat file's type over every line, as the send pass
// would before signing, without sending anything.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/Home.h"
#include "log/HVLog.h"
#include "platform/Clock.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/InputFile.h"
#include "platform/StringFormat.h"
#include "upload/FlatFileReader.h"
#include "upload/MessageTypes.h"
#include "upload/SendPass.h"

namespace cli {
namespace {

constexpr const char* kDescription =
    "Checks every line of each flat file with the validator of its type and prints\n"
    "FILE:LINE: OK or FILE:LINE: followed by the reason the line would be refused.\n";

constexpr const char* kFooter =
    "Exit status: 0 every line passed, 1 a line was refused, 2 usage error or a file that\n"
    "could not be read or is no regular file (the other files are still checked).\n";

// type stays null unless --type was given; RunCheck then derives a type for each file from its
// name.
struct Options {
    const upload::MessageType* type = nullptr;
    std::string module = "check";
    std::vector<std::string> files;
};

int UsageError(const std::string& text) {
    std::fprintf(stderr, "stationctl check: %s\n(stationctl check --help tells more)\n", text.c_str());
    return kExitUsage;
}

enum class FileOutcome { Passed, Refused, Unreadable };

const char* KindName(platform::FileKind kind) {
    switch (kind) {
        case platform::FileKind::Directory:
            return "a directory";
        case platform::FileKind::Link:
            return "a symbolic link";
        case platform::FileKind::Fifo:
            return "a named pipe";
        case platform::FileKind::Device:
            return "a device";
        case platform::FileKind::Socket:
            return "a socket";
        default:
            return "not a regular file";
    }
}

FileOutcome Unreadable(const std::string& path, const std::string& why) {
    std::fflush(stdout);  // keeps the message in its place among the lines already printed
    std::fprintf(stderr, "stationctl check: cannot read %s: %s\n", path.c_str(), why.c_str());
    return FileOutcome::Unreadable;
}

// Checks one file and prints one line per data line. The file is read as the send pass reads it: a
// regular file only (a device or a pipe could be read for ever), in bounded pieces, a line longer
// than a message holds refused without reading the rest of it.
FileOutcome CheckFile(const std::string& path, const upload::MessageType& type,
                      const upload::CheckContext& ctx) {
    platform::InputFile file;
    platform::FileKind kind = platform::FileKind::Other;
    platform::FileStatus status;
    int opened = file.OpenRegular(path, kind);
    if (opened == platform::kNotRegularFile)
        return Unreadable(path, std::string(KindName(kind)) + ", only a regular file is checked");
    if (opened == 0) opened = file.Status(status);
    if (opened != 0) return Unreadable(path, platform::ErrorText(opened));

    bool allPassed = true;
    upload::FlatFileReader reader(file, status.size, upload::kMaxLineText);
    std::string_view text;
    std::string errText;
    for (;;) {
        upload::FlatFileReader::Got got = reader.Next(text);
        if (got == upload::FlatFileReader::Got::End) break;
        if (got == upload::FlatFileReader::Got::Failed)
            return Unreadable(path, platform::ErrorText(reader.Error()));
        if (got == upload::FlatFileReader::Got::TooLong) {
            // as the send pass says it; the rest of the file is not read
            std::printf("%s:%d: %s\n", path.c_str(), reader.LineNumber() + 1,
                        ConsoleText(Format("第%d行数据长度超过报文容量%zu", reader.LineNumber() + 1,
                                           upload::kMessageCapacity))
                            .c_str());
            return FileOutcome::Refused;
        }
        errText.clear();
        bool passed = type.check(ctx, text, errText) >= 0;
        std::string shown = passed ? std::string("OK") : ConsoleText(errText);
        std::printf("%s:%d: %s\n", path.c_str(), reader.LineNumber(), shown.c_str());
        allPassed = allPassed && passed;
    }
    return allPassed ? FileOutcome::Passed : FileOutcome::Refused;
}

// Settles the type of every file before checking the first, so one unknown extension ends the
// command before any line is printed. types runs parallel to opt.files: types[i] belongs to
// files[i].
int RunCheck(const Options& opt) {
    std::vector<const upload::MessageType*> types;
    for (const std::string& f : opt.files) {
        const upload::MessageType* t = opt.type ? opt.type : upload::MessageTypeOfFile(f);
        if (!t) return UsageError("cannot tell the type of " + f + " from its extension; use --type");
        types.push_back(t);
    }

    upload::CheckContext ctx;
    ctx.module = opt.module;
    ctx.logging = platform::IsDirectory(Home().LogDir());

    bool refused = false, unreadable = false;
    for (std::size_t i = 0; i < opt.files.size(); ++i) {
        FileOutcome o = CheckFile(opt.files[i], *types[i], ctx);
        refused = refused || o == FileOutcome::Refused;
        unreadable = unreadable || o == FileOutcome::Unreadable;
    }
    std::fflush(stdout);
    // An unreadable file outranks a refused line: with one of each, the exit status is 2, not 1.
    if (unreadable) return kExitUsage;
    return refused ? kExitFaults : kExitOk;
}

// The parser fills the options and the returned function reads them after Define has returned.
// They therefore live in a shared_ptr that the lambdas copy; a local Options would leave the
// references bound by add_option dangling.
RunFn Define(CLI::App& app) {
    auto opt = std::make_shared<Options>();
    app.description(kDescription);
    app.footer(kFooter);
    app.add_option("FILE", opt->files, "the flat files")->required();
    app.add_option("--type",
                   "check every FILE as type T (default: from each file's extension, .mft manifest, "
                   ".ent declaration, .trn transfer, .cop entrustment)")
        ->type_name("T")
        ->check(CLI::Validator(
            [opt](std::string& value) -> std::string {
                // No variable is bound to --type, so this validator also stores the result. An
                // empty return string tells CLI11 that the value is accepted; any other text is
                // the error shown.
                opt->type = upload::FindMessageType(value);
                return opt->type ? "" : "names an unknown type '" + value + "' (mft, ent, trn or cop)";
            },
            ""));
    app.add_option("--module", opt->module,
                   "log module of the validators' day-log lines (default: check); they are written under "
                   "log/ of the current directory, and only when it exists")
        ->type_name("NAME")
        ->check(CLI::Validator(
            [](std::string& value) -> std::string {
                // The name must be usable as a single path component: "check2" passes, while
                // "a/b", "..", "." and an empty name are refused.
                bool plain =
                    !value.empty() && value.find('/') == std::string::npos && value != "." && value != "..";
                return plain ? "" : "needs a plain name";
            },
            ""));
    return [opt] { return RunCheck(*opt); };
}

const CommandRegistrar kRegistrar("check", "check flat files line by line as the send pass would", &Define);

}  // namespace
}  // namespace cli
