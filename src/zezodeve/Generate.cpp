// The order in which a configuration is generated, and running the new scripts.
#include <string>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/StringFormat.h"
#include "zezodeve/MqSetup.h"
#include "zezodeve/ObjectNames.h"
#include "zezodeve/Template.h"

namespace zezodeve {

int MqSetup::GenerateAll() {
    if (!refused_.empty()) {
        ctx_.log.WriteAuxLog("cfg", "配置中有不合法的名称，没有生成任何文件");
        return kUnsafeModel;
    }
    if (std::vector<std::string> faults = NetworkFaults(); !faults.empty()) {
        for (const auto& f : faults) ctx_.log.WriteAuxLog("cfg", "%s", f.c_str());
        ctx_.log.WriteAuxLog("cfg", "配置不能组成可用的网络，没有生成任何文件");
        return kUnworkableModel;
    }
    if (!platform::IsDirectory(outputDir_)) CreateDirectoryPath(outputDir_);
    int failed = 0;
    auto step = [&failed](int r) { failed += r != 0; };
    step(CopyEnvHelper());
    step(WriteMqscFile());
    step(WriteCreateScript());
    step(WriteRemoveScript());
    step(WriteStopScript());
    step(WriteResetScript());
    step(WriteStartScript());
    step(WriteEnvFile());
    step(WriteTransportIni());
    step(WriteRegistryExport());
    step(DeployTransportIni(iniDestDir_));
    return failed == 0 ? 0 : kStepsFailed;
}

namespace {

// Most lines a failure report takes from a script's output.
constexpr std::size_t kMaxReportedLines = 40;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// An MQ message that is not only information: "AMQ8150E: ..." (or without the severity letter).
bool IsMqFault(std::string_view line) {
    for (std::size_t at = line.find("AMQ"); at != std::string_view::npos; at = line.find("AMQ", at + 1)) {
        std::size_t d = at + 3;
        if (d + 4 > line.size() || !IsDigit(line[d]) || !IsDigit(line[d + 1]) || !IsDigit(line[d + 2]) ||
            !IsDigit(line[d + 3]))
            continue;
        char severity = d + 4 < line.size() ? line[d + 4] : ':';
        return severity != 'I';
    }
    return false;
}

// runmqsc echoes each command it reads as "     3 : def ql(...)".
bool IsEchoedCommand(std::string_view line) {
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string_view::npos || !IsDigit(line[i])) return false;
    while (i < line.size() && IsDigit(line[i])) ++i;
    return line.substr(i, 3) == " : ";
}

bool Mentions(std::string_view line, std::string_view text) {
    return line.find(text) != std::string_view::npos;
}

// What a failed script's output says about the failure: MQ's error messages with the command runmqsc
// answered them for, runmqsc's counts of failed commands, and the shell's own complaints (a command
// not found). Information and commands that went through are left out.
std::vector<std::string> FailureLines(std::string_view output) {
    std::vector<std::string> lines;
    std::string command;
    std::size_t pos = 0;
    while (pos < output.size() && lines.size() < kMaxReportedLines) {
        std::size_t end = std::min(output.find('\n', pos), output.size());
        std::string_view line = output.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (IsEchoedCommand(line)) {
            command = std::string(line);
            continue;
        }
        bool summary = (Mentions(line, "syntax error.") && !Mentions(line, "No commands")) ||
                       Mentions(line, "could not be processed") || Mentions(line, "No MQSC commands");
        if (IsMqFault(line) || summary || Mentions(line, "not found") || Mentions(line, "No such file") ||
            Mentions(line, "Permission denied")) {
            if (!command.empty() && !summary) lines.push_back(std::exchange(command, {}));
            lines.emplace_back(line);
        }
    }
    return lines;
}

}  // namespace

int MqSetup::RunOutputScript(std::string_view script, int& exitCode, std::string& output) {
    // The scripts name their .cfg files without a directory: they run in OutputDir. The station's
    // own working directory stays as it is, since other threads may rely on it.
    const std::string name(script);
    platform::ProcessSpec spec;
#ifdef _WIN32
    spec.argv = {outputDir_ + name};  // through cmd.exe, by platform::Process
#else
    spec.argv = {"sh", name};
#endif
    spec.workingDirectory = outputDir_;
    // the output is read back for the report, then handed on to where the caller wants it
    spec.outputFile = outputDir_ + "." + name + ".out";
    platform::RemoveFile(spec.outputFile);
    exitCode = 0;
    int e = platform::RunAndWait(spec, -1, exitCode);
    output.clear();
    platform::ReadWholeFile(spec.outputFile, output);
    platform::RemoveFile(spec.outputFile);
    if (!ctx_.scriptOutput.empty()) platform::AppendToFile(ctx_.scriptOutput, output);
    return e;
}

int MqSetup::RunScripts() {
    struct Script {
        std::string_view name;
        bool dynamicOnly;
    };
#ifdef _WIN32
    constexpr Script kScripts[] = {{"create.bat", false}, {"st.bat", true}, {"setenv.bat", false}};
    constexpr std::string_view kStop = "sd.bat", kRemove = "remove.bat";
#else
    constexpr Script kScripts[] = {{"create.sh", false}, {"st.sh", true}, {"setenv.sh", false}};
    constexpr std::string_view kStop = "sd.sh", kRemove = "remove.sh";
#endif
    for (const auto& s : kScripts) {
        if (s.dynamicOnly && ipType_ != IP_DYNAMIC) continue;
        std::string name(s.name);
        int exitCode = 0;
        std::string output;
        int e = RunOutputScript(name, exitCode, output);
        if (e != 0) {
            ctx_.log.WriteAuxLog("cfg", "运行%s%s失败: %s", outputDir_.c_str(), name.c_str(),
                                 platform::ErrorText(e).c_str());
            ctx_.prompt.Notify(
                Format("运行%s%s失败：%s", outputDir_.c_str(), name.c_str(), platform::ErrorText(e).c_str()),
                kProgramTitle, platform::PromptIcon::Warning);
            return kStepsFailed;
        }
        ctx_.log.WriteAuxLog("cfg", "运行%s%s结束，返回%d", outputDir_.c_str(), name.c_str(), exitCode);
        if (exitCode == 0) continue;

        // A failed step is told with what MQ answered; the later scripts would only work on a queue
        // manager that is not the one just configured, so they do not run.
        std::vector<std::string> lines = FailureLines(output);
        for (const auto& line : lines) ctx_.log.WriteAuxLog("cfg", "    %s", line.c_str());
        std::string text = Format("运行%s失败，返回%d。", name.c_str(), exitCode);
        for (std::size_t n = 0; n < lines.size() && n < 3; ++n) text += "\n" + lines[n];
        // AMQ8110: crtmqm found the queue manager; AMQ8150: runmqsc found its objects (MQ does not
        // replace them)
        if (Mentions(output, "AMQ8110") || Mentions(output, "AMQ8150"))
            text += Format(
                "\n已有的队列管理器%s没有被改动：要使新的配置生效，请先运行%s和%s停止并删除它，再创建。",
                QueueManagerName(nameBase_).c_str(), std::string(kStop).c_str(),
                std::string(kRemove).c_str());
        ctx_.prompt.Notify(text, kProgramTitle, platform::PromptIcon::Warning);
        return kStepsFailed;
    }
    return WriteTransportRegistry() != 0 ? kStepsFailed : 0;
}

int MqSetup::AddProgressQueue() {
    if (nameBase_.empty()) return kUnworkableModel;
    const std::string qmgr = QueueManagerName(nameBase_), queue = ProgressQueueName(nameBase_);
    // The definition is fed to runmqsc by a script of its own, as create.cfg is: runmqsc reads its
    // commands from standard input. A queue that is there already (AMQ8150) is what was wanted.
    std::string cfg = "DEFINE QLOCAL('" + queue + "') USAGE(NORMAL) DEFPSIST(YES)\nEND\n";
#ifdef _WIN32
    const std::string script = "progress.bat", scriptText = "runmqsc " + qmgr + " < progress.cfg\r\n";
#else
    const std::string script = "progress.sh", scriptText = "runmqsc " + qmgr + " < progress.cfg\n";
#endif
    if (int e = platform::WriteWholeFile(outputDir_ + "progress.cfg", ToMqscFile(cfg)))
        return Fail(kOutputFailed, "创建设置文件出错！", outputDir_ + "progress.cfg", e);
    if (int e = platform::WriteWholeFile(outputDir_ + script, scriptText))
        return Fail(kOutputFailed, "创建设置文件出错！", outputDir_ + script, e);
    int exitCode = 0;
    std::string output;
    int e = RunOutputScript(script, exitCode, output);
    if (e != 0 || (exitCode != 0 && !Mentions(output, "AMQ8150"))) {
        std::string text = e != 0 ? Format("运行%s%s失败：%s", outputDir_.c_str(), script.c_str(),
                                           platform::ErrorText(e).c_str())
                                  : Format("运行%s失败，返回%d。", script.c_str(), exitCode);
        for (const auto& line : FailureLines(output)) {
            ctx_.log.WriteAuxLog("cfg", "    %s", line.c_str());
            text += "\n" + line;
        }
        ctx_.log.WriteAuxLog("cfg", "%s", text.c_str());
        ctx_.prompt.Notify(text, kProgramTitle, platform::PromptIcon::Warning);
        return kStepsFailed;
    }
    ctx_.log.WriteAuxLog("cfg", "队列管理器%s已有发送进度队列%s", qmgr.c_str(), queue.c_str());

    // The send profiles of the deployed zez2a.ini (and of the one in OutputDir, which the registry
    // keys mirror) name the queue; a profile that names one already keeps it.
    int result = 0;
    for (const std::string& ini : {iniDestDir_ + "zez2a.ini", outputDir_ + "zez2a.ini"}) {
        if (!platform::FileExists(ini)) continue;
        bool changed = false;
        for (std::string_view section : {"MFT101", "ENT101", "TRN101"}) {
            bool present = false;
            for (const auto& name : platform::GetProfileSectionNames(ini))
                present = present || platform::EqualsNoCase(name, section);
            if (!present || !platform::GetProfileString(ini, section, "progressQName", "").empty()) continue;
            if (!changed && ini == iniDestDir_ + "zez2a.ini") {
                platform::LocalTime t = ctx_.clock.LocalNow();
                std::string backup = ini + Format(".%04d%02d%02d-%02d%02d%02d", t.year, t.month, t.day,
                                                  t.hour, t.minute, t.second);
                if (int b = platform::CopyFile(ini, backup, false))
                    return Fail(kBackupFailed, "备份ini文件失败.", backup, b);
            }
            if (int w = platform::WriteProfileString(ini, section, "progressQName", queue))
                return Fail(kOutputFailed, "创建设置文件出错！", ini, w);
            changed = true;
        }
        if (changed)
            ctx_.log.WriteAuxLog("cfg", "%s的发送配置已写入progressQName=%s", ini.c_str(), queue.c_str());
    }
    if (platform::FileExists(outputDir_ + "zez2a.ini") && WriteTransportRegistry() != 0)
        result = kRegistryFailed;
    return result;
}

}  // namespace zezodeve
