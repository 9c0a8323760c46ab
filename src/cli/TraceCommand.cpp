// stationctl trace: where a declaration went. The chain of a key number or a flat file from the
// evidence index (trace.db of the home): sent when, in which message, which receipts came back and
// where they were delivered; the lines still waiting for a receipt; the index made again from the
// station's files.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "cli/Home.h"
#include "log/TimeText.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "rebuild/RebuildIndex.h"
#include "settings/LoadSettings.h"
#include "trace/ChainReport.h"
#include "trace/TraceIndex.h"
#include "trace/TraceOptions.h"

namespace cli {
namespace {

// Answers one query on the evidence index and reports the outcome as the exit status. Define binds
// the options to a shared TraceArgs, and after parsing RunTrace opens the index and picks the job:
// a rebuild, the list of lines without a receipt, or the chain of one key or file. The index must
// be opened before anything else, since opening tells whether it has to be rebuilt before a query.
// Answers go to stdout, progress and errors to stderr, so --json output can be piped.
constexpr const char* kDescription =
    "Tells, from the evidence index of the home (trace.db), what became of a line: when it was sent\n"
    "and in which message (MsgId), which receipts (201 received, 301 audited, 901 refused) came back,\n"
    "and where they were delivered. One of KEY|FILE, --missing or --rebuild.\n";

constexpr const char* kFooter =
    "An index found damaged is set aside and made again before a query. Exit status: 0 found (--missing:\n"
    "no line missing), 1 nothing matches (--missing: lines are missing), 2 usage or set-up error.\n";

// Filled while the command line is parsed. The query arrives as UTF-8 and is GBK only once
// RunTrace has converted its own copy.
struct TraceArgs {
    std::string query;  // GBK
    std::string since;  // YYYY/MM/DD
    bool json = false, missing = false, rebuild = false;
    int olderThan = 0;  // hours; 0: the setting
};

int UsageError(const std::string& text) {
    std::fprintf(stderr, "stationctl trace: %s\n(stationctl trace --help tells more)\n", text.c_str());
    return kExitUsage;
}

// "YYYY/MM/DD" of a date in one of the three forms, or empty.
std::string DateOf(const std::string& text) {
    // Collects the digits and lets only '-' and '/' pass between them: "2024-03-05" gives
    // "20240305" and comes back as "2024/03/05".
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-' && c != '/')
            return {};
    if (digits.size() != 8 || (text.size() != 8 && text.size() != 10)) return {};
    // Only digits are left here, eight of them, so stoi cannot throw.
    int month = std::stoi(digits.substr(4, 2)), day = std::stoi(digits.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return {};
    return digits.substr(0, 4) + "/" + digits.substr(4, 2) + "/" + digits.substr(6, 2);
}

// Every option of the command, in one place.
void DefineOptions(CLI::App& app, TraceArgs& t) {
    CLI::Option* key = app.add_option("KEY|FILE", t.query,
                                      "a key number the receipts carry back (voyage, bill, ship, transfer, "
                                      "trade or declarant code) or a flat file's name");
    // No variable is bound: the check itself stores the date in t.since, already in the slashed
    // form. It holds t by reference, so t must live until parsing is over.
    CLI::Option* since =
        app.add_option("--since", "only lines sent on or after DATE (YYYY-MM-DD, YYYY/MM/DD or YYYYMMDD)")
            ->type_name("DATE")
            ->check(CLI::Validator(
                [&t](std::string& value) -> std::string {
                    t.since = DateOf(value);
                    // An empty string tells CLI11 that the value is accepted; other text is the
                    // error shown.
                    return t.since.empty() ? "needs a date (YYYY-MM-DD), not '" + value + "'" : "";
                },
                ""));
    CLI::Option* missing = app.add_flag("--missing", t.missing,
                                        "every line sent that no receipt answers yet, sent more than HOURS "
                                        "ago: the list to send to the data centre");
    // The range starts at 1, so 0 in olderThan can only mean that the option was not given.
    CLI::Option* older =
        app.add_option("--older-than", t.olderThan,
                       "default: MissingAfterHours of [Trace] in config/trace.ini, else 24; a "
                       "line of a chain without a receipt after that long is shown as missing")
            ->type_name("HOURS")
            ->check(WholeNumber(1, 1000000, "a number of hours from 1 to 1000000"));
    CLI::Option* json = app.add_flag("--json", t.json, "one JSON object instead of the text (UTF-8)");
    CLI::Option* rebuild = app.add_flag("--rebuild", t.rebuild,
                                        "empties the index and makes it again from the backup directories, "
                                        "record files and receipt files (MsgIds cannot come back)");
    // An exclusion works in both directions. --missing still goes with --older-than and --json,
    // while --rebuild stands alone.
    missing->excludes(key)->excludes(since);
    rebuild->excludes(key)->excludes(since)->excludes(missing)->excludes(older)->excludes(json);
}

// Serves both --rebuild and the rebuild before a query. It reports on stderr, so in the second
// case the answer on stdout stays unmixed.
int Rebuild(trace::TraceIndex& index) {
    settings::Station station;
    CliPrompt prompt(CliPrompt::Answer::No, true);
    station.HomeDir = Home().Dir();
    if (settings::LoadSettings(station, prompt) != 0) {
        std::fprintf(stderr,
                     "stationctl trace: the settings of the home cannot be loaded "
                     "(config/config.ini, config/port.ini)\n");
        return kExitUsage;
    }
    rebuild::RebuildCount n;
    if (int e = rebuild::RebuildIndex(station, index, &n)) {
        std::fprintf(stderr, "stationctl trace: the index could not be rebuilt: %s\n",
                     platform::GbkToUtf8(trace::ErrorText(e)).c_str());
        return kExitUsage;
    }
    std::fprintf(stderr, "stationctl trace: index rebuilt from %d files: %d lines sent, %d receipts\n",
                 n.files, n.lines, n.receipts);
    return kExitOk;
}

// Prints the lines of --missing as the index gives them, so a list of any length takes little memory.
int PrintMissing(const trace::TraceIndex& index, const std::string& before, int hours, bool json) {
    // Decides three things: the comma before each JSON object but the first, the notice for an
    // empty list, and the exit status.
    std::size_t count = 0;
    if (json) std::fputs(trace::MissingJsonOpen(hours).c_str(), stdout);
    int e = index.EachMissing(before, [&](const trace::SentLine& line) {
        if (json)
            std::printf("%s%s", count ? "," : "", trace::MissingJson(line).c_str());
        else
            PrintOut(trace::MissingText(line));
        ++count;
        return true;
    });
    // Closes the JSON even when reading failed part way; the exit status then tells that the list
    // is incomplete.
    if (json) std::puts("]}");
    if (e != trace::kTraceOk) {
        std::fprintf(stderr, "stationctl trace: the index could not be read: %s\n",
                     platform::GbkToUtf8(trace::ErrorText(e)).c_str());
        return kExitUsage;
    }
    if (!json && count == 0)
        std::printf("no line sent more than %d hours ago is waiting for a receipt\n", hours);
    // An empty list is the good outcome here, the reverse of a key query, where finding nothing
    // gives kExitFaults.
    return count == 0 ? kExitOk : kExitFaults;
}

int RunTrace(TraceArgs t) {
    if (t.query.empty() && !t.missing && !t.rebuild)
        return UsageError("give one KEY or FILE, or --missing, or --rebuild");
    // Must come before Find, which is given the key in GBK; the messages below turn it back into
    // UTF-8.
    t.query = platform::Utf8ToGbk(t.query);
    std::string home = Home().Dir();
    trace::TraceIndex index(home);
    std::string problem;
    if (int e = index.Open(&problem); e != trace::kTraceOk) {
        PrintErr("stationctl trace: " + problem);
        return kExitUsage;
    }
    // Open can succeed and still have something to tell; that is printed as a notice and the
    // command goes on.
    if (!problem.empty()) PrintErr("stationctl trace: " + problem);
    // Comes before the WantsRebuild test, so that a requested rebuild of a new index is not done
    // twice.
    if (t.rebuild) return Rebuild(index);
    if (index.WantsRebuild()) {
        std::fprintf(stderr, "stationctl trace: the index was made anew; rebuilding it first\n");
        // Relies on kExitOk being 0: a failed rebuild ends the command, a successful one goes on
        // to the query.
        if (int e = Rebuild(index)) return e;
    }

    const platform::Clock& clock = platform::DefaultClock();
    // At 1000000 hours the product below is 3600000000 seconds, more than a 32-bit int holds,
    // hence the cast before multiplying.
    int hours = t.olderThan ? t.olderThan : trace::MissingAfterHours(home);
    // no line was sent before 1970: a limit further back is the start of 1970's second day, which
    // every system's local time can tell (Windows' cannot tell a time before 1970)
    const std::time_t limit =
        std::max<std::time_t>(86400, clock.Now() - static_cast<std::time_t>(hours) * 3600);
    // One limit serves both reports: it selects the lines of --missing, and in a chain it decides
    // which lines without a receipt are shown as missing.
    std::string before = logs::FormatTime(clock, limit);
    if (t.missing) return PrintMissing(index, before, hours, t.json);
    trace::Chain chain = index.Find(t.query, t.since);
    if (t.json) {
        std::printf("%s\n", trace::ChainJson(t.query, chain, before).c_str());
    } else if (chain.Empty()) {
        std::printf("no line sent%s and no receipt has the key number or file name '%s'\n",
                    t.since.empty() ? "" : (" since " + t.since).c_str(),
                    platform::GbkToUtf8(t.query).c_str());
    } else {
        for (const std::string& line : trace::ChainText(chain, before)) PrintOut(line);
    }
    return chain.Empty() ? kExitFaults : kExitOk;
}

RunFn Define(CLI::App& app) {
    // Shared because parsing happens after Define has returned: the options point into this
    // object, and the returned function keeps it alive until the command runs.
    auto t = std::make_shared<TraceArgs>();
    app.description(kDescription);
    app.footer(kFooter);
    DefineOptions(app, *t);
    return [t] { return RunTrace(*t); };
}

// Its constructor runs during static initialisation and hands over Define, so nothing in this file
// calls Define directly.
const CommandRegistrar kRegistrar("trace", "where a line went: its message, its receipts, what is missing",
                                  &Define);

}  // namespace
}  // namespace cli
