#include "platform/HomeLayout.h"

#include <cstdio>

#include "platform/FileSystem.h"

namespace platform {
namespace {

std::string WithSeparator(std::string_view dir) {
    std::string d(dir);
    // An empty directory must stay empty: a separator added to it would turn relative paths into
    // paths from the file system root.
    if (!d.empty() && d.back() != kPathSep) d += kPathSep;
    return d;
}

const char* PassName(PassKind kind) {
    // Any kind other than Send maps to "receive", so a further kind would share the receive pass's
    // lock and outcome files.
    return kind == PassKind::Send ? "send" : "receive";
}

}  // namespace

std::string DayText(const LocalTime& day) {
    char buf[32];
    // Zero padding keeps the width fixed, so names sort by date: 7 March 2024 gives 20240307.
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", day.year, day.month, day.day);
    return buf;
}

HomeLayout::HomeLayout(std::string_view root) : root_(WithSeparator(root)) {}

HomeLayout HomeLayout::CurrentDirectory() {
    return HomeLayout(GetCurrentDirectory());
}

std::string HomeLayout::Dir() const {
    return root_.size() > 1 ? root_.substr(0, root_.size() - 1) : root_;  // "" stays "", "/" stays "/"
}

std::string HomeLayout::Resolve(std::string_view path) const {
    if (!path.empty() && path.front() == kPathSep) return std::string(path);
    // An empty path ends up here too and yields the home with its separator.
    return root_ + std::string(path);
}

std::string HomeLayout::ConfigDir() const {
    return root_ + "config" + kPathSep;
}
std::string HomeLayout::ConfigFile() const {
    return ConfigDir() + "config.ini";
}
std::string HomeLayout::PortFile() const {
    return ConfigDir() + "port.ini";
}
std::string HomeLayout::CardSettings() const {
    return ConfigDir() + "card.ini";
}
std::string HomeLayout::UploadOptions() const {
    return ConfigDir() + "upload.ini";
}
std::string HomeLayout::TraceOptions() const {
    return ConfigDir() + "trace.ini";
}
std::string HomeLayout::TraceIndex() const {
    return Root() + "trace.db";
}
std::string HomeLayout::SecretFile() const {
    return ConfigDir() + "secret.ini";
}
std::string HomeLayout::RegistryFile() const {
    return ConfigDir() + "registry.ini";
}
std::string HomeLayout::AssistFile() const {
    return ConfigDir() + "VOZUririv.ini";
}

std::string HomeLayout::CardDir() const {
    return root_ + "card" + kPathSep;
}
std::string HomeLayout::SoftHsmDir() const {
    return CardDir() + "softhsm";
}
std::string HomeLayout::PortCertificate() const {
    return root_ + "port.cer";
}

std::string HomeLayout::LogDir() const {
    return root_ + "log" + kPathSep;
}
std::string HomeLayout::ModuleLogDir(std::string_view module) const {
    return LogDir() + std::string(module) + kPathSep;
}
std::string HomeLayout::DayLog(std::string_view module, const LocalTime& day) const {
    return ModuleLogDir(module) + std::string(module) + DayText(day) + ".log";
}
std::string HomeLayout::RecordFile(std::string_view module, const LocalTime& day) const {
    return ModuleLogDir(module) + std::string(module) + DayText(day) + "_file.log";
}
std::string HomeLayout::AuxLog(std::string_view module, const LocalTime& day) const {
    // Lies in the same directory as DayLog's files; only the absent module prefix keeps the two
    // names apart.
    return ModuleLogDir(module) + DayText(day) + ".log";
}
std::string HomeLayout::CheckLog(const LocalTime& day) const {
    return LogDir() + "chklog" + DayText(day) + ".log";
}
std::string HomeLayout::ReceiveJournal() const {
    return LogDir() + "receive-batch.log";
}
std::string HomeLayout::SentJournal() const {
    return LogDir() + "upload-sent.log";
}
std::string HomeLayout::MqScriptsLog() const {
    return LogDir() + "mqscripts.log";
}

std::string HomeLayout::RunDir() const {
    return root_ + "run" + kPathSep;
}
std::string HomeLayout::PassLockFile(PassKind kind) const {
    return RunDir() + PassName(kind) + ".lock";
}
std::string HomeLayout::LastOutcome(PassKind kind) const {
    return RunDir() + PassName(kind) + ".last";
}
std::string HomeLayout::LastFault(PassKind kind) const {
    return RunDir() + PassName(kind) + ".fault";
}
std::string HomeLayout::StatusAck() const {
    return RunDir() + "status.ack";
}
std::string HomeLayout::MqRunningSocket() const {
    return root_ + "mqrunning.sock";
}

std::string DayDirectory(std::string_view dir, const LocalTime& day) {
    // No separator is put in after dir: "backup/" gives "backup/20240307/", but "backup" gives
    // "backup20240307/".
    return std::string(dir) + DayText(day) + kPathSep;
}

std::string QuarantineDirectory(std::string_view backupDir) {
    // Trailing separators go first, otherwise the last one would be taken for the parent's end.
    // With '/' as separator, "data/backup/" becomes "data/backup", the parent is "data/" and the
    // result "data/quarantine/".
    std::string dir(backupDir);
    while (!dir.empty() && dir.back() == kPathSep) dir.pop_back();
    std::size_t slash = dir.find_last_of(kPathSep);
    std::string parent = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
    // Stripping "/" leaves nothing, and without this the result would be a relative "quarantine/"
    // rather than "/quarantine/".
    if (dir.empty() && !backupDir.empty()) parent = std::string(backupDir);  // the root itself
    return parent + "quarantine" + kPathSep;
}

}  // namespace platform
