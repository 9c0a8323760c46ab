// stationctl status: the health of a home for monitoring: whether a pass runs now (the pass locks), how
// each kind of pass last ended (run/*.last) and whether one was not ok lately (run/*.fault), the flat
// files waiting, the receipts delivered and messages quarantined today, the evidence index's size and
// the last failure of the record file; human text with performance data or --json, the exit code of
// a monitoring plugin. It only reads, and reads nothing a member of the station's group may not: not
// the secret store, and it writes no log line. --ack is the one thing it writes (run/status.ack).
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Home.h"
#include "cli/MonitoringText.h"
#include "download/Quarantine.h"
#include "log/HVLog.h"
#include "log/LogContext.h"
#include "log/PassOutcome.h"
#include "log/ProcessRecord.h"
#include "log/TimeText.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/HomeLayout.h"
#include "platform/JsonText.h"
#include "platform/PassLock.h"
#include "platform/Profile.h"
#include "platform/ProgramPath.h"
#include "platform/StationEnvironment.h"
#include "settings/AssistDirs.h"
#include "settings/CardEnvironment.h"
#include "settings/CardSettings.h"
#include "settings/ConfigFile.h"
#include "settings/LoadSettings.h"
#include "settings/PortFile.h"
#include "settings/SpaceLimits.h"
#include "settings/SystemSettings.h"
#include "transport/Transport.h"
#include "transport/TrustAnchor.h"
#include "upload/MessageTypes.h"

// from the installed program's directory to the service's homes (/var/lib/station) and to their
// environment files (/etc/station)
#ifndef STATION_BIN_TO_HOMES
#define STATION_BIN_TO_HOMES "../../var/lib/station"
#endif
#ifndef STATION_BIN_TO_SERVICE_ENV
#define STATION_BIN_TO_SERVICE_ENV "../../etc/station"
#endif

namespace cli {
namespace {

constexpr const char* kDescription =
    "The health of the station's home HOME (default: the current directory), for an operator or a\n"
    "monitoring system (the form of a monitoring plugin: the state and its first cause, '|' and the\n"
    "performance data on the first line): whether a send or receive pass runs now and who runs it\n"
    "(run/send.lock, run/receive.lock), when each kind of pass last ended and how (run/send.last,\n"
    "run/receive.last: ok, faults, failed), a pass that was not ok within the window though later ones\n"
    "were (run/send.fault, run/receive.fault), the flat files waiting in the upload directories, the\n"
    "receipt files delivered and the messages quarantined today, the evidence index's size, the last\n"
    "failure in today's record file, and whether the environment of the service station@NAME\n"
    "(/etc/station/NAME.env) has what the home's card needs. It reads what a member of the station's\n"
    "group may read (not the secret store) and writes nothing, no log line either; --ack alone writes,\n"
    "run/status.ack.\n";

constexpr const char* kFooter =
    "Performance data: waiting (flat files), delivered_today (receipt files), send_age and\n"
    "receive_age (seconds since the last pass of the kind ended; U when none has), quarantined_today,\n"
    "evidence_index (bytes of trace.db and its journal), each 'label=value[unit];warn;crit;0;'.\n"
    "Exit status, as monitoring plugins have it: 0 OK; 1 WARNING, the last pass of a kind found faults\n"
    "(a flat file refused, a receipt quarantined), or a pass within the window did and it is not\n"
    "acknowledged, or --warning-age or --max-waiting was passed, or the service's environment lacks a\n"
    "variable the card needs, or port.cer ends within 30 days or is used past its end; 2 CRITICAL, the\n"
    "last pass of a kind failed (a move, a receive or a delivery), the settings cannot be loaded,\n"
    "port.cer is missing or refused, the quarantine or the logs hold their limit, or --critical-age "
    "(--max-age) or --critical-waiting was passed;\n"
    "3 UNKNOWN, HOME is not a station's home, a file of it may not be read (the cause is given), the\n"
    "acknowledgement could not be written, or usage error.\n";

// These numbers are the exit codes and the order of severity at once: Raise compares them,
// kStateNames is indexed by them and Run returns them, so values and names must stay in step.
constexpr int kOk = 0, kWarning = 1, kCritical = 2, kUnknown = 3;
constexpr const char* kStateNames[] = {"OK", "WARNING", "CRITICAL", "UNKNOWN"};

struct Options {
    bool json = false;
    bool ack = false;
    long warningAge = 0;   // 0: not checked
    long criticalAge = 0;  // 0: not checked
    std::optional<long> maxWaiting;
    std::optional<long> criticalWaiting;
    long window = 24 * 3600;
    std::string home;
};

struct PassState {
    PassState(const char* n, platform::PassKind k) : name(n), kind(k) {}
    const char* name;
    platform::PassKind kind;
    bool expected = true;  // the run mode runs it
    bool running = false;
    std::string holder;
    int outcomeRead = logs::kNoPassOutcome;
    logs::PassOutcome last;
    std::optional<long long> age;  // seconds since the last pass ended
};

struct Health {
    int state = kOk;
    std::vector<std::string> problems;  // UTF-8
    std::string home;
    PassState passes[2] = {{"send", platform::PassKind::Send}, {"receive", platform::PassKind::Receive}};
    int filesWaiting = 0;
    int deliveredToday = 0;
    int quarantinedToday = 0;
    long long evidenceBytes = 0;
    std::string lastError;     // GBK: the last record line of today whose result is not a success
    std::string acknowledged;  // FormatNow text of the last --ack, or empty

    // The state only climbs: a warning raised after a critical adds its text but leaves the state
    // at 2.
    void Raise(int to, std::string why) {
        if (to > state) state = to;
        problems.push_back(std::move(why));
    }
};

// "YYYY/MM/DD-hh:mm:ss" local time as seconds since 1970; -1 when it is not that form.
std::time_t ParseTime(const std::string& text) {
    std::tm tm{};
    char rest = 0;
    // The %c catches anything behind the seconds, so exactly 6 means the whole text matched:
    // "2024/03/05-10:20:30" gives 6, the same with a letter after it gives 7 and is refused.
    if (std::sscanf(text.c_str(), "%4d/%2d/%2d-%2d:%2d:%2d%c", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
                    &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &rest) != 6)
        return -1;
    // struct tm counts years from 1900 and months from 0, so 2024/03 becomes 124 and 2.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    // A negative value lets mktime work out whether summer time applied at that moment.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

// What a file of the home that may not be read says: UNKNOWN, with the file and the cause.
void Denied(Health& h, const std::string& what, int error) {
    h.Raise(kUnknown, what + " cannot be read: " + platform::ErrorText(error));
}

// The flat files waiting in the upload directories; a relative directory is the home's.
void CountWaiting(const platform::HomeLayout& home, const settings::SystemSettings& s, Health& h) {
    for (int i = 0; i < s.ItemCount; ++i) {
        if (s.Items[i].ItemTag != settings::kUploadTag) continue;
        std::string dir = home.Resolve(s.Items[i].UpdownloadPath);
        for (const auto& type : upload::MessageTypes()) {
            std::vector<platform::FileInfo> files;
            if (int e = platform::FindFiles(dir, type.mask, files)) {
                if (e == EACCES) return Denied(h, "the upload directory " + dir, e);
                continue;
            }
            for (const auto& f : files)
                if (!f.isDirectory && !f.hidden) ++h.filesWaiting;
        }
    }
}

// The messages kept in the quarantine today (their names begin with Q and the day).
void CountQuarantined(const platform::HomeLayout& home, const settings::Station& station,
                      const platform::Clock& clock, Health& h) {
    const settings::SystemSettings& s = station.Settings;
    int item = station.DownloadItemIndex;
    if (item < 0 || item >= s.ItemCount || s.Items[item].ItemTag != settings::kDownloadTag) return;
    std::string dir = platform::QuarantineDirectory(home.Resolve(s.Items[item].BackupDir));
    std::vector<platform::FileInfo> files;
    if (int e = platform::FindFiles(dir, "*.msg", files)) {
        if (e == EACCES) Denied(h, "the quarantine " + dir, e);
        return;
    }
    const std::string today = "Q" + platform::DayText(clock.LocalNow());
    for (const auto& f : files)
        if (!f.isDirectory && f.name.rfind(today, 0) == 0) ++h.quarantinedToday;
}

// Today's record file: the receipt files delivered and the last line that tells a failure.
void ReadRecords(const logs::LogContext& ctx, Health& h) {
    std::string text;
    if (int e = platform::ReadWholeFile(logs::RecordFilePath(ctx), text)) {
        if (e == EACCES) Denied(h, "today's record file", e);
        return;
    }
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

// The evidence index's bytes on disk: the database and its write-ahead journal, by their sizes alone.
void MeasureEvidence(const platform::HomeLayout& home, Health& h) {
    for (const std::string& path : {home.TraceIndex(), home.TraceIndex() + "-wal"}) {
        platform::FileInfo info;
        if (platform::StatFile(path, info) == 0) h.evidenceBytes += static_cast<long long>(info.size);
    }
}

std::string BesideProgram(const char* relative) {
    return std::filesystem::path(platform::ProgramDirectory() + relative).lexically_normal().generic_string();
}

// A home of the service station@NAME (/var/lib/station/NAME) is signed for under the unit's
// environment, which holds nothing of a shell's: what its card's module needs must be in
// /etc/station/NAME.env.
void CheckServiceEnvironment(const std::string& home, Health& h) {
    std::filesystem::path path(home);
    if (path.parent_path().generic_string() != BesideProgram(STATION_BIN_TO_HOMES)) return;
    settings::CardSettings card;
    std::string why;
    if (settings::ReadCardSettings(home, card, why) != 0) return;  // the card's own check tells it
    std::vector<std::string> needs = settings::CardEnvironmentNeeds(card);
    if (needs.empty()) return;
    const std::string name = path.filename().string();
    const std::string envFile = BesideProgram(STATION_BIN_TO_SERVICE_ENV) + "/" + name + ".env";
    std::string text;
    if (int e = platform::ReadWholeFile(envFile, text); e != 0 && e != ENOENT) return Denied(h, envFile, e);
    std::vector<std::string> set = settings::EnvironmentFileNames(text);
    for (const std::string& variable : needs)
        if (std::find(set.begin(), set.end(), variable) == set.end())
            h.Raise(kWarning, "the card's module needs " + variable + ", which " + envFile +
                                  " does not set: the service station@" + name + " cannot sign");
}

// How a kind of pass ended and whether one that was not ok still counts: the last pass that failed
// is CRITICAL; one that found faults, or one within the window before later good ones, is a WARNING
// until it is acknowledged.
void AssessPass(const std::string& home, const Options& o, std::time_t now, std::time_t acked, PassState& p,
                Health& h) {
    const std::string name = p.name;
    if (p.outcomeRead == logs::kPassOutcomeDenied) return Denied(h, "run/" + name + ".last", EACCES);
    if (p.outcomeRead == logs::kPassOutcomeUnreadable)
        h.Raise(kWarning, "run/" + name + ".last cannot be read");
    std::time_t ended = p.outcomeRead == 0 ? ParseTime(p.last.ended) : -1;
    if (ended >= 0) p.age = now - ended;
    const std::string summary = platform::GbkToUtf8(p.last.summary);
    if (p.outcomeRead == 0 && p.last.result == logs::PassResult::Failed)
        h.Raise(kCritical, "the last " + name + " pass failed: " + summary);
    else if (p.outcomeRead == 0 && p.last.result == logs::PassResult::Faults && ended > acked)
        h.Raise(kWarning, "the last " + name + " pass found faults: " + summary);
    else if (o.window > 0) {
        logs::PassOutcome fault;
        int r = logs::ReadPassFault(home, p.kind, fault);
        if (r == logs::kPassOutcomeDenied) return Denied(h, "run/" + name + ".fault", EACCES);
        std::time_t at = r == 0 ? ParseTime(fault.ended) : -1;
        if (at >= 0 && at > acked && now - at <= o.window && !(p.outcomeRead == 0 && fault == p.last))
            h.Raise(kWarning, "a " + name + " pass " +
                                  (fault.result == logs::PassResult::Failed ? "failed" : "found faults") +
                                  " at " + fault.ended + ": " + platform::GbkToUtf8(fault.summary) +
                                  " (stationctl status --ack acknowledges it)");
    }
    if (!p.expected || p.running) return;
    if ((o.criticalAge > 0 || o.warningAge > 0) && ended < 0) {
        h.Raise(o.criticalAge > 0 ? kCritical : kWarning, "no " + name + " pass has ended in this home");
        return;
    }
    for (auto [limit, state] : {std::pair{o.criticalAge, kCritical}, std::pair{o.warningAge, kWarning}})
        if (limit > 0 && ended >= 0 && now - ended > limit) {
            h.Raise(state, "the last " + name + " pass ended " + std::to_string(now - ended) +
                               " s ago (more than " + std::to_string(limit) + " s)");
            break;
        }
}

// run/status.ack: "acknowledged=YYYY/MM/DD-hh:mm:ss by=NAME"; the time, or empty.
std::string ReadAck(const platform::HomeLayout& home, Health& h) {
    std::string text;
    if (int e = platform::ReadWholeFile(home.StatusAck(), text)) {
        if (e == EACCES) Denied(h, "run/status.ack", e);
        return {};
    }
    const std::string key = "acknowledged=";
    if (text.rfind(key, 0) != 0) return {};
    return text.substr(key.size(), text.find_first_of(" \r\n") - key.size());
}

int WriteAck(const platform::HomeLayout& home) {
    std::string by = platform::GetEnv("USER").value_or(platform::GetEnv("USERNAME").value_or(""));
    for (char& c : by)
        if (c == ' ' || c == '\r' || c == '\n') c = '_';
    std::string line = "acknowledged=" + logs::FormatNow(platform::DefaultClock()) + " by=" + by + "\r\n";
    if (int e = platform::CreateDirectories(home.RunDir())) return e;
    return platform::WriteFileAtomically(home.StatusAck(), line);
}

// The quarantine and the logs past their limit: the receive pass takes nothing until room is made.
void AssessSpace(const settings::Station& station, Health& h) {
    int index = station.DownloadItemIndex;
    if (index < 0 || index >= settings::kMaxItems) index = 0;
    const settings::MessageItem& item = station.Settings.Items[static_cast<std::size_t>(index)];
    std::string quarantine =
        platform::HomeLayout(station.HomeDir).Resolve(download::QuarantineDirectory(item.BackupDir));
    for (const settings::SpaceUse& use : settings::MeasureSpace(station, quarantine))
        if (use.Over())
            h.Raise(kCritical, platform::GbkToUtf8(use.dir) + " holds " + std::to_string(use.used) +
                                   " bytes, its limit is " + std::to_string(use.limit) +
                                   " (VOZUririv.ini [Limits]): no receipt is taken until room is made");
}

void Assess(const std::string& home, const Options& o, Health& h) {
    h.home = home;
    const platform::Clock& clock = platform::DefaultClock();
    const platform::HomeLayout layout(home);
    for (auto& p : h.passes) {
        p.running = platform::PassLockHeld(platform::PassLockPath(home, p.kind), p.holder);
        p.outcomeRead = logs::ReadPassOutcome(home, p.kind, p.last);
    }

    // the settings as a pass reads them, but for the PIN: the secret store is its owner's alone
    settings::Station station;
    station.HomeDir = home;
    bool loaded = settings::ReadConfigFile(station, settings::PinSource::None) == 0;
    if (loaded) {
        station.LogModuleName = station.Settings.SystemName;
        loaded = settings::ReadPortFile(home, station.SENDID) == 0;
    }
    settings::ReadAssistDirs(station);  // the limits of the quarantine and the logs
    if (loaded) {
        const std::string& mode = station.Settings.UpDownMode;
        h.passes[0].expected = mode == "0" || mode == "1";
        h.passes[1].expected = mode == "0" || mode == "2";
        CountWaiting(layout, station.Settings, h);
        CountQuarantined(layout, station, clock, h);
        ReadRecords(settings::LogContextOf(station, clock), h);
    } else {
        std::string oversized = settings::OversizedSettingsFile(station);
        h.Raise(kCritical,
                oversized.empty()
                    ? "the settings of the home cannot be loaded (config/config.ini, config/port.ini)"
                    : "the settings of the home cannot be loaded: " + platform::GbkToUtf8(oversized));
    }
    if (h.passes[1].expected) AssessTrustAnchor(home, h);
    if (loaded && h.passes[1].expected) AssessSpace(station, h);

    // a home the passes cannot write into runs no pass at all, and they cannot record why
    for (const std::string& dir : {layout.RunDir(), layout.LogDir()}) {
        int e = platform::DirectoryWritable(platform::IsDirectory(dir) ? dir : home);
        if (e == EROFS || e == EACCES || e == EPERM) {
            h.Raise(kCritical, "the home cannot be written: " + dir + ": " + platform::ErrorText(e));
            break;
        }
    }
    MeasureEvidence(layout, h);
    CheckServiceEnvironment(home, h);

    h.acknowledged = ReadAck(layout, h);
    const std::time_t acked = h.acknowledged.empty() ? -1 : ParseTime(h.acknowledged);
    for (auto& p : h.passes) AssessPass(home, o, clock.Now(), acked, p, h);

    if (o.criticalWaiting && h.filesWaiting > *o.criticalWaiting)
        h.Raise(kCritical, std::to_string(h.filesWaiting) + " flat files waiting (more than " +
                               std::to_string(*o.criticalWaiting) + ")");
    else if (o.maxWaiting && h.filesWaiting > *o.maxWaiting)
        h.Raise(kWarning, std::to_string(h.filesWaiting) + " flat files waiting (more than " +
                              std::to_string(*o.maxWaiting) + ")");
}

std::string Json(std::string_view utf8) {
    return platform::JsonString(utf8);
}

std::string JsonNumber(const std::optional<long long>& v) {
    return v ? std::to_string(*v) : "null";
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
                   ",\"summary\":" + Json(platform::GbkToUtf8(p.last.summary)) +
                   ",\"mqLibrary\":" + Json(p.last.mqLibrary) + "}";
        else
            out += "null";
        out += ",\"age\":" + JsonNumber(p.age) + "}";
        first = false;
    }
    out += "},\"filesWaiting\":" + std::to_string(h.filesWaiting) +
           ",\"receiptsDeliveredToday\":" + std::to_string(h.deliveredToday) +
           ",\"quarantinedToday\":" + std::to_string(h.quarantinedToday) +
           ",\"evidenceIndexBytes\":" + std::to_string(h.evidenceBytes) +
           ",\"acknowledged\":" + Json(h.acknowledged) +
           ",\"lastError\":" + Json(platform::GbkToUtf8(h.lastError)) + ",\"problems\":[";
    for (std::size_t i = 0; i < h.problems.size(); ++i) out += (i ? "," : "") + Json(h.problems[i]);
    out += "]}";
    std::printf("%s\n", out.c_str());
}

std::string PerfData(const Health& h, const Options& o) {
    auto limit = [](long v) { return v > 0 ? std::optional<long long>(v) : std::nullopt; };
    auto count = [](const std::optional<long>& v) { return v ? std::optional<long long>(*v) : std::nullopt; };
    std::string out;
    for (const PerfDatum& d : {
             PerfDatum{"waiting", h.filesWaiting, "", count(o.maxWaiting), count(o.criticalWaiting)},
             PerfDatum{"delivered_today", h.deliveredToday, "", {}, {}},
             PerfDatum{"send_age", h.passes[0].age, "s", limit(o.warningAge), limit(o.criticalAge)},
             PerfDatum{"receive_age", h.passes[1].age, "s", limit(o.warningAge), limit(o.criticalAge)},
             PerfDatum{"quarantined_today", h.quarantinedToday, "", {}, {}},
             PerfDatum{"evidence_index", h.evidenceBytes, "B", {}, {}},
         })
        out += (out.empty() ? "" : " ") + PerfDataText(d);
    return out;
}

// Every line made safe for a monitoring system: outside text carries neither '|' nor a line break.
void PrintLine(const std::string& utf8) {
    std::printf("%s\n", PluginText(utf8).c_str());
}

// A record line's fields, tab-separated in the file, shown apart by "; ".
std::string RecordFields(const std::string& gbk) {
    std::string text = platform::GbkToUtf8(gbk), out;
    for (char c : text) out += c == '\t' ? std::string("; ") : std::string(1, c);
    return out;
}

void PrintText(const Health& h, const Options& o) {
    std::string first = std::string("STATION ") + kStateNames[h.state] + " - " +
                        (h.problems.empty() ? "healthy" : h.problems.front());
    std::printf("%s | %s\n", PluginText(first).c_str(), PerfData(h, o).c_str());
    PrintLine("home: " + h.home);
    for (const auto& p : h.passes) {
        std::string line =
            std::string(p.name) + " pass: " + (p.running ? "running (" + p.holder + ")" : "not running");
        if (p.outcomeRead == 0)
            line += std::string("; last ") + logs::PassResultName(p.last.result) + " " + p.last.started +
                    ", ended " + p.last.ended + ": " + platform::GbkToUtf8(p.last.summary);
        else
            line += p.outcomeRead == logs::kNoPassOutcome ? "; none has ended yet" : "; last unreadable";
        PrintLine(line + (p.expected ? "" : " (not in the run mode)"));
        if (p.outcomeRead == 0 && !p.last.mqLibrary.empty())
            PrintLine(std::string(p.name) + " pass MQ library: " + p.last.mqLibrary);
    }
    PrintLine("flat files waiting: " + std::to_string(h.filesWaiting));
    PrintLine("receipt files delivered today: " + std::to_string(h.deliveredToday));
    PrintLine("messages quarantined today: " + std::to_string(h.quarantinedToday));
    PrintLine("evidence index: " + std::to_string(h.evidenceBytes) + " bytes");
    if (!h.lastError.empty()) PrintLine("last failure today: " + RecordFields(h.lastError));
    if (!h.acknowledged.empty()) PrintLine("acknowledged: " + h.acknowledged);
    for (std::size_t i = 1; i < h.problems.size(); ++i) PrintLine("also: " + h.problems[i]);
}

void PrintUnknown(const std::string& home, const std::string& why, bool json) {
    if (json)
        std::printf("{\"state\":\"UNKNOWN\",\"code\":3,\"home\":%s,\"problems\":[%s]}\n", Json(home).c_str(),
                    Json(why).c_str());
    else
        PrintLine("STATION UNKNOWN - " + why);
}

int Run(Options o) {
    // a look at the home leaves no trace: neither in its logs nor in the directory it is run from
    logs::HVLogDrop(true);
    std::string& home = o.home;
    if (home.empty()) home = Home().Dir();
    std::error_code ec;
    // one separator throughout, as the station joins its paths (Windows takes '/' as well)
    if (auto absolute = std::filesystem::absolute(home, ec); !ec)
        home = absolute.lexically_normal().generic_string();
    while (home.size() > 1 && home.back() == platform::kPathSep) home.pop_back();

    const platform::HomeLayout layout(home);
    platform::FileInfo info;
    if (int e = platform::StatFile(layout.ConfigFile(), info)) {
        if (e == ENOENT || e == ENOTDIR)
            PrintUnknown(home, home + " is not a station's home (no config/config.ini)", o.json);
        else
            PrintUnknown(home, layout.ConfigFile() + " cannot be read: " + platform::ErrorText(e), o.json);
        return kUnknown;
    }
    std::string config;
    if (int e = platform::ReadWholeFile(layout.ConfigFile(), config); e == EACCES) {
        PrintUnknown(home, layout.ConfigFile() + " cannot be read: " + platform::ErrorText(e), o.json);
        return kUnknown;
    }
    if (o.ack) {
        if (int e = WriteAck(layout)) {
            PrintUnknown(home, "cannot acknowledge: " + layout.StatusAck() + ": " + platform::ErrorText(e),
                         o.json);
            return kUnknown;
        }
    }
    Health h;
    Assess(home, o, h);
    if (o.json)
        PrintJson(h);
    else
        PrintText(h, o);
    return h.state;
}

RunFn Define(CLI::App& app) {
    auto o = std::make_shared<Options>();
    app.description(kDescription);
    app.footer(kFooter);
    app.add_option("HOME", o->home, "the station's home (default: the current directory)");
    app.add_flag("--json", o->json, "one JSON object instead of the text (UTF-8)");
    auto seconds = WholeNumber(0, 999999999, "a number of seconds");
    auto files = WholeNumber(0, 999999999, "a number of files");
    app.add_option("--warning-age", o->warningAge,
                   "WARNING when a kind of pass the run mode (UpDownMode) runs has not ended within SECONDS "
                   "and none runs now (default: not checked)")
        ->type_name("SECONDS")
        ->check(seconds);
    app.add_option("--critical-age,--max-age", o->criticalAge,
                   "CRITICAL when a kind of pass the run mode runs has not ended within SECONDS and none "
                   "runs now: the service is down or hangs (default: not checked)")
        ->type_name("SECONDS")
        ->check(seconds);
    app.add_option("--max-waiting", o->maxWaiting,
                   "WARNING when more than N flat files wait (default: not checked)")
        ->type_name("N")
        ->check(files);
    app.add_option("--critical-waiting", o->criticalWaiting,
                   "CRITICAL when more than N flat files wait (default: not checked)")
        ->type_name("N")
        ->check(files);
    app.add_option("--window", o->window,
                   "a pass that found faults or failed stays a WARNING for SECONDS after it ended, though "
                   "later passes went well, until acknowledged (default 86400, a day; 0: only the last pass "
                   "counts)")
        ->type_name("SECONDS")
        ->check(seconds);
    app.add_flag("--ack", o->ack,
                 "acknowledge what the passes found so far (run/status.ack, with the time and $USER), then "
                 "report: only later faults count");
    return [o] { return Run(*o); };
}

// a line that does not parse is UNKNOWN, as monitoring plugins have it
const CommandRegistrar kRegistrar(
    "status", "health of a home for monitoring (exit 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN)", &Define,
    kUnknown);

}  // namespace
}  // namespace cli
