// stationctl status: the health of a home for monitoring: whether a pass runs now (the pass locks), how
// each kind of pass last ended (run/*.last), the flat files waiting, the receipts delivered today and
// the last failure of the record file; human text or --json, the exit code of a monitoring plugin.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "cli/Home.h"
#include "log/LogContext.h"
#include "log/PassOutcome.h"
#include "log/ProcessRecord.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/HomeLayout.h"
#include "platform/JsonText.h"
#include "platform/PassLock.h"
#include "platform/Profile.h"
#include "platform/StationEnvironment.h"
#include "settings/LoadSettings.h"
#include "settings/SystemSettings.h"
#include "transport/Transport.h"
#include "transport/TrustAnchor.h"
#include "upload/MessageTypes.h"

namespace cli {
namespace {

constexpr const char* kDescription =
    "The health of the station's home HOME (default: the current directory), for an operator or a\n"
    "monitoring system: whether a send or receive pass runs now and who runs it (run/send.lock,\n"
    "run/receive.lock), when each kind of pass last ended and how (run/send.last, run/receive.last:\n"
    "ok, faults, failed), the flat files waiting in the upload directories, the receipt files delivered\n"
    "today and the last failure in today's record file. Nothing in the home is changed (but for the\n"
    "log line of a failure to load the settings, which every command that loads them writes).\n";

constexpr const char* kFooter =
    "Exit status, as monitoring plugins have it: 0 OK; 1 WARNING, the last pass of a kind found faults\n"
    "(a flat file refused, a receipt quarantined) or port.cer ends within 30 days or is used past its end;\n"
    "2 CRITICAL, the last pass of a kind failed (a move, a receive or a delivery), the settings cannot be\n"
    "loaded, port.cer is missing or refused, or --max-age was passed; 3 UNKNOWN, HOME\n"
    "is not a station's home, or usage error.\n";

constexpr int kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3;
constexpr const char* kStateNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

struct PassState {
    PassState(const char* n, platform::PassKind k) : name(n), kind(k) {}
    const char* name;
    platform::PassKind kind;
    bool expected = true;  // the run mode runs it
    bool running = false;
    std::string holder;
    int outcomeRead = logs::kNoPassOutcome;
    logs::PassOutcome last;
};

struct Health {
    int state = kOk;
    std::vector<std::string> problems;  // UTF-8
    std::string home;
    PassState passes[2] = {{"send", platform::PassKind::Send}, {"receive", platform::PassKind::Receive}};
    int filesWaiting = 0;
    int deliveredToday = 0;
    std::string lastError;  // GBK: the last record line of today whose result is not a success

    void Raise(int to, std::string why) {
        if (to > state) state = to;
        problems.push_back(std::move(why));
    }
};

// "YYYY/MM/DD-hh:mm:ss" local time as seconds since 1970; -1 when it is not that form.
std::time_t ParseTime(const std::string& text) {
    std::tm tm{};
    char rest = 0;
    if (std::sscanf(text.c_str(), "%4d/%2d/%2d-%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &rest) != 6)
        return -1;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// The flat files waiting in the upload directories; a relative directory is the home's.
int CountWaiting(const platform::HomeLayout& home, const settings::SystemSettings& s) {
    int n = 0;
    for (int i = 0; i < s.ItemCount; ++i) {
        if (s.Items[i].ItemTag != settings::kUploadTag) continue;
        for (const auto& type : upload::MessageTypes()) {
            std::vector<platform::FileInfo> files;
            if (platform::FindFiles(home.Resolve(s.Items[i].UpdownloadPath), type.mask, files) != 0) continue;
            for (const auto& f : files)
                if (!f.isDirectory && !f.hidden) ++n;
        }
    }
    return n;
}

// Today's record file: the receipt files delivered and the last line that tells a failure.
void ReadRecords(const logs::LogContext& ctx, Health& h) {
    std::string text;
    if (platform::ReadWholeFile(logs::RecordFilePath(ctx), text) != 0) return;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t lastTab = line.rfind('\t');
        if (lastTab == std::string::npos) continue;
        std::string result = line.substr(lastTab + 1);
        if (result == logs::kDownloadSuccess)
            ++h.deliveredToday;
        else if (result != logs::kUploadSuccess)
            h.lastError = line;
    }
}

// port.cer as the receive pass will judge it: refused is CRITICAL (no receipt is taken), near its
// end or used past it by the setting a WARNING, so that it is replaced in time.
void AssessTrustAnchor(const std::string& home, Health& h) {
    std::string allow;
    if (std::optional<std::string> hvt = platform::StationEnv().transportHome)
        allow = platform::GetProfileString(*hvt + "/config/zez2a.ini", transport::kReceiveProfile,
                                           transport::kAllowExpiredKey, "", 2);
    std::string path = platform::HomeLayout(home).PortCertificate();
    transport::AnchorVerdict v = transport::CheckTrustAnchor(path, std::time(nullptr), allow == "1");
    if (v.result != transport::kAnchorOk)
        h.Raise(kCritical, "port.cer is not trusted, no receipt is taken: " + platform::GbkToUtf8(v.why));
    else if (!v.why.empty())
        h.Raise(kWarning, "port.cer: " + platform::GbkToUtf8(v.why));
}

void Assess(const std::string& home, long maxAge, Health& h) {
    h.home = home;
    const platform::Clock& clock = platform::DefaultClock();
    for (auto& p : h.passes) {
        p.running = platform::PassLockHeld(platform::PassLockPath(home, p.kind), p.holder);
        p.outcomeRead = logs::ReadPassOutcome(home, p.kind, p.last);
    }

    settings::Station station;
    CliPrompt prompt(CliPrompt::Answer::No, true);
    station.HomeDir = home;
    bool loaded = settings::LoadSettings(station, prompt) == 0;
    if (loaded) {
        const std::string& mode = station.Settings.UpDownMode;
        h.passes[0].expected = mode == "0" || mode == "1";
        h.passes[1].expected = mode == "0" || mode == "2";
        h.filesWaiting = CountWaiting(platform::HomeLayout(home), station.Settings);
        ReadRecords(settings::LogContextOf(station, clock), h);
    }
    if (!loaded) {
        std::string oversized = settings::OversizedSettingsFile(station);
        h.Raise(kCritical,
                oversized.empty()
                    ? "the settings of the home cannot be loaded (config/config.ini, config/port.ini)"
                    : "the settings of the home cannot be loaded: " + platform::GbkToUtf8(oversized));
    }
    if (h.passes[1].expected) AssessTrustAnchor(home, h);

    // a home the passes cannot write into runs no pass at all, and they cannot record why
    for (const std::string& dir :
         {platform::HomeLayout(home).RunDir(), platform::HomeLayout(home).LogDir()}) {
        int e = platform::DirectoryWritable(platform::IsDirectory(dir) ? dir : home);
        if (e == EROFS || e == EACCES || e == EPERM) {
            h.Raise(kCritical, "the home cannot be written: " + dir + ": " + platform::ErrorText(e));
            break;
        }
    }

    for (auto& p : h.passes) {
        std::string name = p.name;
        if (p.outcomeRead == logs::kPassOutcomeUnreadable)
            h.Raise(kWarning, "run/" + name + ".last cannot be read");
        if (p.outcomeRead == 0 && p.last.result == logs::PassResult::Failed)
            h.Raise(kCritical, "the last " + name + " pass failed: " + platform::GbkToUtf8(p.last.summary));
        if (p.outcomeRead == 0 && p.last.result == logs::PassResult::Faults)
            h.Raise(kWarning,
                    "the last " + name + " pass found faults: " + platform::GbkToUtf8(p.last.summary));
        if (maxAge > 0 && p.expected && !p.running) {
            std::time_t ended = p.outcomeRead == 0 ? ParseTime(p.last.ended) : -1;
            if (ended < 0)
                h.Raise(kCritical, "no " + name + " pass has ended in this home");
            else if (clock.Now() - ended > maxAge)
                h.Raise(kCritical, "the last " + name + " pass ended " + std::to_string(clock.Now() - ended) +
                                       " s ago (more than " + std::to_string(maxAge) + " s)");
        }
    }
}

std::string Json(std::string_view utf8) {
    return platform::JsonString(utf8);
}

void PrintJson(const Health& h) {
    std::string out = "{\"state\":" + Json(kStateNames[h.state]) + ",\"code\":" + std::to_string(h.state) +
                      ",\"home\":" + Json(h.home) + ",\"passes\":{";
    bool first = true;
    for (const auto& p : h.passes) {
        out += std::string(first ? "" : ",") + Json(p.name) +
               ":{\"expected\":" + (p.expected ? "true" : "false") +
               ",\"running\":" + (p.running ? "true" : "false") + ",\"holder\":" + Json(p.holder) +
               ",\"last\":";
        if (p.outcomeRead == 0)
            out += "{\"result\":" + Json(logs::PassResultName(p.last.result)) +
                   ",\"started\":" + Json(p.last.started) + ",\"ended\":" + Json(p.last.ended) +
                   ",\"pid\":" + std::to_string(p.last.pid) + ",\"program\":" + Json(p.last.program) +
                   ",\"summary\":" + Json(platform::GbkToUtf8(p.last.summary)) + "}";
        else
            out += "null";
        out += "}";
        first = false;
    }
    out += "},\"filesWaiting\":" + std::to_string(h.filesWaiting) +
           ",\"receiptsDeliveredToday\":" + std::to_string(h.deliveredToday) +
           ",\"lastError\":" + Json(platform::GbkToUtf8(h.lastError)) + ",\"problems\":[";
    for (std::size_t i = 0; i < h.problems.size(); ++i) out += (i ? "," : "") + Json(h.problems[i]);
    out += "]}";
    std::printf("%s\n", out.c_str());
}

void PrintText(const Health& h) {
    std::printf("STATION %s - %s\n", kStateNames[h.state],
                h.problems.empty() ? "healthy" : h.problems.front().c_str());
    std::printf("home: %s\n", h.home.c_str());
    for (const auto& p : h.passes) {
        std::printf("%s pass: %s", p.name,
                    p.running ? ("running (" + p.holder + ")").c_str() : "not running");
        if (p.outcomeRead == 0)
            std::printf("; last %s %s, ended %s: %s", logs::PassResultName(p.last.result),
                        p.last.started.c_str(), p.last.ended.c_str(),
                        platform::GbkToUtf8(p.last.summary).c_str());
        else
            std::printf("; %s",
                        p.outcomeRead == logs::kNoPassOutcome ? "none has ended yet" : "last unreadable");
        std::printf("%s\n", p.expected ? "" : " (not in the run mode)");
    }
    std::printf("flat files waiting: %d\nreceipt files delivered today: %d\n", h.filesWaiting,
                h.deliveredToday);
    if (!h.lastError.empty())
        std::printf("last failure today: %s\n", platform::GbkToUtf8(h.lastError).c_str());
    for (std::size_t i = 1; i < h.problems.size(); ++i) std::printf("also: %s\n", h.problems[i].c_str());
}

struct Options {
    bool json = false;
    long maxAge = 0;
    std::string home;
};

int Run(Options o) {
    const bool json = o.json;
    const long maxAge = o.maxAge;
    std::string& home = o.home;
    if (home.empty()) home = Home().Dir();
    std::error_code ec;
    // one separator throughout, as the station joins its paths (Windows takes '/' as well)
    if (auto absolute = std::filesystem::absolute(home, ec); !ec)
        home = absolute.lexically_normal().generic_string();
    while (home.size() > 1 && home.back() == platform::kPathSep) home.pop_back();

    platform::FileInfo info;
    if (platform::StatFile(platform::HomeLayout(home).ConfigFile(), info) != 0) {
        if (json)
            std::printf("{\"state\":\"UNKNOWN\",\"code\":3,\"home\":%s,\"problems\":[%s]}\n",
                        Json(home).c_str(), Json("not a station's home: no config/config.ini").c_str());
        else
            std::printf("STATION UNKNOWN - %s is not a station's home (no config/config.ini)\n",
                        home.c_str());
        return kUnknown;
    }
    Health h;
    Assess(home, maxAge, h);
    if (json)
        PrintJson(h);
    else
        PrintText(h);
    return h.state;
}

RunFn Define(CLI::App& app) {
    auto o = std::make_shared<Options>();
    app.description(kDescription);
    app.footer(kFooter);
    app.add_option("HOME", o->home, "the station's home (default: the current directory)");
    app.add_flag("--json", o->json, "one JSON object instead of the text (UTF-8)");
    app.add_option("--max-age", o->maxAge,
                   "CRITICAL when a kind of pass the run mode (UpDownMode) runs has not ended within SECONDS "
                   "and none runs now: the service is down or hangs (default: not checked)")
        ->type_name("SECONDS")
        ->check(WholeNumber(0, 999999999, "a number of seconds"));
    return [o] { return Run(*o); };
}

// a line that does not parse is UNKNOWN, as monitoring plugins have it
const CommandRegistrar kRegistrar(
    "status", "health of a home for monitoring (exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN)", &Define,
    kUnknown);

}  // namespace
}  // namespace cli
