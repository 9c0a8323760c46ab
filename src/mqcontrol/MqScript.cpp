/*
 * Runs a named script from the MQ host directory, either detached or with a time limit. Both ways
 * go through Prepare, which maps the name, checks that the file is there and fills in the process
 * description. A failure is shown to the operator before the error code is returned, so callers
 * need not report it again.
 */
#include "mqcontrol/MqScript.h"

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Profile.h"
#include "platform/StringFormat.h"

namespace mqcontrol {

std::string ScriptFileFor(std::string_view name) {
    std::string file(name);
#ifndef _WIN32  // Windows runs the batch script itself
    constexpr std::string_view kBat = ".bat";
    // The suffix matches in any case, so "ST.BAT" gives "ST.sh". The size must exceed the suffix,
    // so a bare ".bat" is left alone.
    if (file.size() > kBat.size() && platform::EqualsNoCase(file.substr(file.size() - kBat.size()), kBat))
        file.replace(file.size() - kBat.size(), kBat.size(), ".sh");
#endif
    return file;
}

MqScriptRunner::MqScriptRunner(std::string mqHostDir, platform::OperatorPrompt& prompt,
                               std::chrono::milliseconds timeout, std::string outputFile)
    : mqHostDir_(std::move(mqHostDir)),
      prompt_(prompt),
      timeout_(timeout),
      outputFile_(std::move(outputFile)) {}

void MqScriptRunner::ShowError(const std::string& file) {
    // Directory and file are joined without a separator, here and in Prepare, so mqHostDir_ has to
    // end with one.
    prompt_.Notify(Format("运行 %s%s 错误 ！", mqHostDir_.c_str(), file.c_str()), "StartMQ",
                   platform::PromptIcon::Error);
}

bool MqScriptRunner::Prepare(std::string_view name, std::string& file, platform::ProcessSpec& spec) {
    // Set before the check because the callers also need the mapped name for their own error
    // message.
    file = ScriptFileFor(name);
    // `sh` itself always starts; a missing script is the failure the operator must hear about.
    if (!platform::FileExists(mqHostDir_ + file)) {
        ShowError(file);
        return false;
    }
#ifdef _WIN32
    spec.argv = {mqHostDir_ + file};  // through cmd.exe, by platform::Process
#else
    // The bare file name is enough because `sh` starts in the script's directory, set below.
    spec.argv = {"sh", file};
#endif
    spec.workingDirectory = mqHostDir_;
    spec.outputFile = outputFile_;
    return true;
}

int MqScriptRunner::RunMqScript(std::string_view name) {
    std::string file;
    platform::ProcessSpec spec;
    if (!Prepare(name, file, spec)) return kScriptNotStarted;
    if (platform::StartDetached(spec) != 0) {
        ShowError(file);
        return kScriptNotStarted;
    }
    // This says only that the script was started; how it ends is not known here.
    return 0;
}

int MqScriptRunner::RunMqScriptAndWait(std::string_view name) {
    std::string file;
    platform::ProcessSpec spec;
    if (!Prepare(name, file, spec)) return kScriptNotStarted;
    int exitCode = 0;
    // Only r decides the result; the exit code is received but not examined.
    int r = platform::RunAndWait(spec, static_cast<int>(timeout_.count()), exitCode);
    if (r == 0) return 0;
    ShowError(file);
    return r == ETIMEDOUT ? kScriptOverran : kScriptNotStarted;
}

}  // namespace mqcontrol
