// The environment script, the transport configuration zez2a.ini, its deployment with a backup, its
// registry export and its registry keys.
#include <cerrno>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Profile.h"
#include "platform/StringFormat.h"
#include "zezodeve/MqSetup.h"
#include "zezodeve/ShellScripts.h"
#include "zezodeve/Template.h"

namespace zezodeve {
namespace {

// The section-name buffer the transport configuration has always been enumerated with: names that do
// not fit are not seen.
constexpr std::size_t kSectionNamesCapacity = 16384;

// Each name costs its length plus a closing NUL, so a name of 10 characters uses 11. The list ends
// at the first name that does not fit, even if a shorter one follows. The registry export and the
// registry keys both take their sections from here and therefore cover the same ones.
std::vector<std::string> TransportSections(const std::string& path) {
    std::vector<std::string> names;
    std::size_t used = 1;  // the list's closing NUL
    for (auto& s : platform::GetProfileSectionNames(path)) {
        if (used + s.size() + 1 > kSectionNamesCapacity) break;
        used += s.size() + 1;
        names.push_back(std::move(s));
    }
    return names;
}

struct TransportValues {
    std::string signType, sysName, fileSuffix, qmgrName, qName, progressQName;
};

TransportValues ReadTransportValues(const std::string& path, std::string_view section) {
    using platform::GetProfileString;
    return {GetProfileString(path, section, "SignType", "0", 2),
            GetProfileString(path, section, "SysName", "", 5),
            GetProfileString(path, section, "FileSuffix", "DEC", 10),
            GetProfileString(path, section, "qmgrName", "", 40),
            GetProfileString(path, section, "qName", "", 40),
            GetProfileString(path, section, "progressQName", "", 49)};
}

#ifdef _WIN32
constexpr std::size_t kFirstCreatedSeparator = 3;  // the one after "C:" names no directory to create
#else
constexpr std::size_t kFirstCreatedSeparator = 1;  // the leading "/" is the root
#endif

}  // namespace

// Creates each directory that ends at a separator, parents first. For "/a/b/" on POSIX the
// separators after the root are at 2 and 4, giving "/a" and then "/a/b". Text after the last
// separator is taken as a file name and not created, so a directory must be passed with its
// closing separator; a path without any separator succeeds with nothing done.
int CreateDirectoryPath(std::string_view path) {
    std::size_t last = path.find_last_of(platform::kPathSep);
    if (last == std::string_view::npos) return 0;
    for (std::size_t i = kFirstCreatedSeparator; i <= last; ++i)
        if (path[i] == platform::kPathSep) platform::CreateDirectory(path.substr(0, i));
    // The results of the single creations are ignored, since a parent may exist already; whether
    // the last directory is there now decides the outcome.
    return last == 0 || platform::IsDirectory(path.substr(0, last)) ? 0 : ENOENT;
}

// One lookup serves two kinds of template, and forEnvironment picks the set of names it knows. A
// name from the other set yields nothing, so its placeholder disappears from the output.
// NetworkFaults expands zez2a.ini.tpl through the same call as WriteTransportIni, so both work
// with the same values; a new placeholder added here reaches both.
std::string MqSetup::ExpandWith(std::string_view templateText, bool forEnvironment) const {
    return ExpandTemplate(templateText,
                          [this, forEnvironment](std::string_view name) -> std::optional<std::string> {
                              if (name == "QMGR") return nameBase_;
                              if (forEnvironment) {
                                  if (name == "HOSTID") return hostId_;
                                  if (name == "RUNTYPE") return std::to_string(runType_);
                                  // Every network type other than NET_HARVO is written as INET.
                                  if (name == "WEBTYPE") return netType_ == NET_HARVO ? "HARVO" : "INET";
                                  // the receiving channel built for the first remote queue manager; none
                                  // without it
                                  if (name == "CHLNAME")
                                      return channels_.size() >= 2 ? channels_[1].Name : "";
                              } else {
                                  if (name == "SIGNTYPE") return "0";
                                  if (name == "EMSRQMGR") return emsQmgr_;
                                  if (name == "RQMGR")
                                      return remoteQmgrs_.empty() ? "" : remoteQmgrs_.front().Name;
                              }
                              return std::nullopt;
                          });
}

// The execute permission is set only after a successful copy, and a failure of either step is
// reported through the same code.
int MqSetup::CopyEnvHelper() {
    std::string from = templateDir_ + "HarvoSetEnv.exe", to = outputDir_ + "HarvoSetEnv.exe";
    int e = platform::CopyFile(from, to, false);
#ifndef _WIN32
    if (e == 0) e = platform::MakeExecutable(to);
#endif
    return e == 0 ? 0 : Fail(kTemplateMissing, "拷贝HarvoSetEnv.exe失败", from, e);
}

int MqSetup::WriteEnvFile() {
    std::string tplPath = templateDir_ + "setenv.bat.tpl", tpl;
    if (int e = platform::ReadWholeFile(tplPath, tpl))
        return Fail(kTemplateMissing, "打开设置模板文件出错！", tplPath, e);
    std::string bat = ExpandWith(FromTextMode(tpl), true);
    std::string outPath = outputDir_ + "setenv.bat";
    if (int e = platform::WriteWholeFile(outPath, ToTextMode(bat)))
        return Fail(kOutputFailed, "创建设置文件出错！", outPath, e);
#ifndef _WIN32
    // What runs here is setenv.sh: from its own template when the installation has one, otherwise the
    // same commands as setenv.bat, in shell form.
    std::string shTplPath = templateDir_ + "setenv.sh.tpl", sh;
    if (platform::FileExists(shTplPath)) {
        if (int e = platform::ReadWholeFile(shTplPath, tpl))
            return Fail(kTemplateMissing, "打开设置模板文件出错！", shTplPath, e);
        sh = ExpandWith(FromTextMode(tpl), true);
        // the template is text, not a script (its <%NAME> fields are no shell): the script written from
        // it gets the interpreter line that one without its own needs
        if (sh.rfind("#!", 0) != 0) sh = "#!/bin/sh\n" + sh;
    } else {
        sh = ShellFromBatch(bat);
    }
    std::string shPath = outputDir_ + "setenv.sh";
    int e = platform::WriteWholeFile(shPath, sh);
    if (e == 0) e = platform::MakeExecutable(shPath);
    if (e != 0) return Fail(kOutputFailed, "创建设置文件出错！", shPath, e);
#endif
    return 0;
}

// Writes the file that DeployTransportIni, WriteRegistryExport and WriteTransportRegistry read
// back from the output directory, so it has to run before them. The template's line ends are kept
// as they are, without conversion.
int MqSetup::WriteTransportIni() {
    std::string tplPath = templateDir_ + "zez2a.ini.tpl", tpl;
    if (int e = platform::ReadWholeFile(tplPath, tpl))
        return Fail(kTemplateMissing, "打开设置模板文件出错！", tplPath, e);
    std::string outPath = outputDir_ + "zez2a.ini";
    if (int e = platform::WriteWholeFile(outPath, ExpandWith(tpl, false)))
        return Fail(kOutputFailed, "创建设置文件出错！", outPath, e);
    return 0;
}

// The target must end with a separator, because the file name is appended to it directly. An
// existing zez2a.ini is copied aside before it is replaced. A failed backup does not stop the
// deployment: its code is kept and returned after the new file is in place, unless that copy fails
// too, which returns kOutputFailed instead.
int MqSetup::DeployTransportIni(std::string_view target) {
    std::string dir(target);
    int result = 0;
    if (!platform::IsDirectory(dir)) {
        // The result is not needed here: if the directory could not be made, the copy below fails
        // and reports it.
        CreateDirectoryPath(dir);
    } else if (platform::FileExists(dir + "zez2a.ini")) {
        platform::LocalTime t = ctx_.clock.LocalNow();
        // Zero-padded fields from year to second make the backups sort by time when sorted by
        // name.
        std::string backup = dir + Format("zez2a.ini.%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day,
                                          t.hour, t.minute, t.second);
        if (int e = platform::CopyFile(dir + "zez2a.ini", backup, false))
            result = Fail(kBackupFailed, "备份ini文件失败.", backup, e);
    }
    if (int e = platform::CopyFile(outputDir_ + "zez2a.ini", dir + "zez2a.ini", false))
        return Fail(kOutputFailed, "拷贝ini文件失败.", dir + "zez2a.ini", e);
    return result;
}

int MqSetup::WriteRegistryExport() {
    std::string ini = outputDir_ + "zez2a.ini";
    std::string out = "Windows Registry Editor Version 5.00\n\n";
    for (const auto& s : TransportSections(ini)) {
        TransportValues v = ReadTransportValues(ini, s);
        out += "[HKEY_LOCAL_MACHINE\\" + std::string(kTransportKey) + s + "]\n";
        out += "\"SignType\"=\"" + v.signType + "\"\n";
        if (!v.sysName.empty()) out += "\"SysName\"=\"" + v.sysName + "\"\n";
        out += "\"FileSuffix\"=\"" + v.fileSuffix + "\"\n";
        out += "\"qmgrName\"=\"" + v.qmgrName + "\"\n";
        out += "\"qName\"=\"" + v.qName + "\"\n";
        if (!v.progressQName.empty()) out += "\"progressQName\"=\"" + v.progressQName + "\"\n";
        out += "\n";
    }
    std::string reg = outputDir_ + "zez2a.reg";
    if (int e = platform::WriteWholeFile(reg, ToTextMode(out)))
        return Fail(kOutputFailed, "创建注册表文件出错！", reg, e);
    return 0;
}

int MqSetup::WriteTransportRegistry() {
    std::string ini = outputDir_ + "zez2a.ini";
    int result = 0;
    for (const auto& s : TransportSections(ini)) {
        TransportValues v = ReadTransportValues(ini, s);
        std::string key = std::string(kTransportKey) + s;
        platform::Registry& reg = ctx_.registry;
        // the first value that cannot be written ends the section; the next section still gets its key
        int e = reg.SetString(key, "SignType", v.signType);
        if (e == 0 && !v.sysName.empty()) e = reg.SetString(key, "SysName", v.sysName);
        if (e == 0) e = reg.SetString(key, "FileSuffix", v.fileSuffix);
        if (e == 0) e = reg.SetString(key, "qmgrName", v.qmgrName);
        if (e == 0) e = reg.SetString(key, "qName", v.qName);
        if (e == 0 && !v.progressQName.empty()) e = reg.SetString(key, "progressQName", v.progressQName);
        if (e != 0) {
            ctx_.log.WriteAuxLog("cfg", "写注册表%s失败: %s", key.c_str(), platform::ErrorText(e).c_str());
            result = kRegistryFailed;
        }
    }
    if (result != 0) ctx_.prompt.Notify("写注册表信息失败。", kProgramTitle, platform::PromptIcon::Warning);
    return result;
}

}  // namespace zezodeve
