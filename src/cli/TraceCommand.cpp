// stationctl trace: where a declaration went. The chain of a key number or a flat file from the
// evidence index (trace.db of the home): sent when, in which message, which receipts came back and
// where they were delivered; the lines still waiting for a receipt; the index made again from the
// station's files.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "log/TimeText.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "settings/LoadSettings.h"
#include "trace/ChainReport.h"
#include "trace/TraceIndex.h"
#include "trace/TraceOptions.h"
#include "trace/rebuild/RebuildIndex.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: stationctl trace KEY|FILE [--since DATE] [--json]\n"
    "       stationctl trace --missing [--older-than HOURS] [--json]\n"
    "       stationctl trace --rebuild\n"
    "Tells, from the evidence index of the current directory (the station's home, trace.db), what\n"
    "became of a line: when it was sent and in which message (MsgId), which receipts (201 received,\n"
    "301 audited, 901 refused) came back, and where they were delivered.\n"
    "\n"
    "  KEY|FILE            a key number the receipts carry back (voyage, bill, ship, transfer, trade\n"
    "                      or declarant code) or a flat file's name\n"
    "  --since DATE        only lines sent on or after DATE (YYYY-MM-DD, YYYY/MM/DD or YYYYMMDD)\n"
    "  --missing           every line sent that no receipt answers yet, sent more than HOURS ago:\n"
    "                      the list to send to the data centre\n"
    "  --older-than HOURS  default: MissingAfterHours of [Trace] in config/trace.ini, else 24; a line\n"
    "                      of the chain without a receipt after that long is shown as missing\n"
    "  --json              one JSON object instead of the text (UTF-8)\n"
    "  --rebuild           empties the index and makes it again from the backup directories, record\n"
    "                      files and receipt files (MsgIds cannot come back: they are only in the index)\n"
    "\n"
    "An index found damaged is set aside and made again before a query. Exit status: 0 found (--missing:\n"
    "no line missing), 1 nothing matches (--missing: lines are missing), 2 usage or set-up error.\n";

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
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
        else if (c != '-' && c != '/')
            return {};
    if (digits.size() != 8 || (text.size() != 8 && text.size() != 10)) return {};
    int month = std::stoi(digits.substr(4, 2)), day = std::stoi(digits.substr(6, 2));
    if (month < 1 || month > 12 || day < 1 || day > 31) return {};
    return digits.substr(0, 4) + "/" + digits.substr(4, 2) + "/" + digits.substr(6, 2);
}

// Every option of the command in one place. Returns 0 with `t` filled, or the exit code of a usage
// error (already reported).
int ParseTraceArgs(const std::vector<std::string>& args, TraceArgs& t) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--json") {
            t.json = true;
        } else if (a == "--missing") {
            t.missing = true;
        } else if (a == "--rebuild") {
            t.rebuild = true;
        } else if (a == "--since") {
            if (!value(v)) return UsageError("--since needs a DATE");
            t.since = DateOf(v);
            if (t.since.empty()) return UsageError("--since: not a date: '" + v + "' (YYYY-MM-DD)");
        } else if (a == "--older-than") {
            if (!value(v)) return UsageError("--older-than needs a number of HOURS");
            if (v.empty() || v.size() > 6 || v.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(v) == 0)
                return UsageError("--older-than: not a positive number of hours: '" + v + "'");
            t.olderThan = std::stoi(v);
        } else if (a == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (!a.empty() && a[0] == '-') {
            return UsageError("unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (t.rebuild + t.missing + !positional.empty() != 1)
        return UsageError("give one KEY or FILE, or --missing, or --rebuild");
    if (positional.size() > 1) return UsageError("one KEY or FILE at a time");
    if (!positional.empty()) t.query = platform::Utf8ToGbk(positional[0]);
    if (!t.query.empty() || t.missing) {
        if (t.missing && !t.since.empty()) return UsageError("--since goes with KEY or FILE");
    } else if (t.json || !t.since.empty() || t.olderThan) {
        return UsageError("--rebuild takes no other option");
    }
    if (!positional.empty() && positional[0].empty()) return UsageError("an empty KEY matches nothing");
    return 0;
}

int Rebuild(trace::TraceIndex& index) {
    settings::Station station;
    CliPrompt prompt(CliPrompt::Answer::No, true);
    if (settings::LoadSettings(station, prompt) != 0) {
        std::fprintf(stderr,
                     "stationctl trace: the settings of the home cannot be loaded "
                     "(config/config.ini, config/port.ini)\n");
        return kExitUsage;
    }
    trace::RebuildCount n;
    if (int e = trace::RebuildIndex(station, index, &n)) {
        std::fprintf(stderr, "stationctl trace: the index could not be rebuilt: %s\n",
                     platform::GbkToUtf8(trace::ErrorText(e)).c_str());
        return kExitUsage;
    }
    std::fprintf(stderr, "stationctl trace: index rebuilt from %d files: %d lines sent, %d receipts\n",
                 n.files, n.lines, n.receipts);
    return kExitOk;
}

int RunTrace(const std::vector<std::string>& args) {
    if (WantsHelp(args)) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    TraceArgs t;
    if (int e = ParseTraceArgs(args, t)) return e;
    std::string home = platform::GetCurrentDirectory();
    trace::TraceIndex index(home);
    std::string problem;
    if (int e = index.Open(&problem); e != trace::kTraceOk) {
        PrintErr("stationctl trace: " + problem);
        return kExitUsage;
    }
    if (!problem.empty()) PrintErr("stationctl trace: " + problem);
    if (t.rebuild) return Rebuild(index);
    if (index.WantsRebuild()) {
        std::fprintf(stderr, "stationctl trace: the index was made anew; rebuilding it first\n");
        if (int e = Rebuild(index)) return e;
    }

    const platform::Clock& clock = platform::DefaultClock();
    int hours = t.olderThan ? t.olderThan : trace::MissingAfterHours(home);
    std::string before = logs::FormatTime(clock, clock.Now() - static_cast<std::time_t>(hours) * 3600);
    if (t.missing) {
        std::vector<trace::SentLine> missing = index.Missing(before);
        if (t.json)
            std::printf("%s\n", trace::MissingJson(hours, missing).c_str());
        else if (missing.empty())
            std::printf("no line sent more than %d hours ago is waiting for a receipt\n", hours);
        else
            for (const std::string& line : trace::MissingText(missing)) PrintOut(line);
        return missing.empty() ? kExitOk : kExitFaults;
    }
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

const CommandRegistrar kRegistrar("trace", "where a line went: its message, its receipts, what is missing",
                                  &RunTrace);

}  // namespace
}  // namespace cli
