// The control scripts of this host's queue manager and the MQSC files three of them feed to runmqsc.
// The .bat files are what the Windows station runs; on POSIX a shell counterpart with the same
// commands is written beside each and is what runs there.
#include <string>

#include "platform/FileSystem.h"
#include "zezodeve/MqSetup.h"
#include "zezodeve/ObjectNames.h"
#include "zezodeve/Template.h"

namespace zezodeve {
namespace {

#ifdef _WIN32
constexpr bool kShellCounterparts = false;
#else
constexpr bool kShellCounterparts = true;
#endif

// The counterpart runs in its own directory, as the .bat relies on being started there, so that its
// .cfg files are found however it is called.
std::string ShellScript(std::string_view commands) {
    return "#!/bin/sh\ncd \"$(dirname \"$0\")\" || exit 1\n" + std::string(commands);
}

std::string ChannelCommands(const std::vector<ChannelDef>& channels, std::string_view verb) {
    std::string out;
    for (const auto& c : channels) out += std::string(verb) + " chl('" + ChannelName(c.Name) + "')\n";
    return out;
}

}  // namespace

int MqSetup::WriteScriptPair(std::string_view bat, std::string_view batText, std::string_view sh,
                             std::string_view shText, std::string_view cfg, std::string_view cfgText,
                             std::string_view batMessage, std::string_view cfgMessage, bool batRaw) {
    std::string batPath = outputDir_ + std::string(bat);
    if (int e = platform::WriteWholeFile(batPath, batRaw ? std::string(batText) : ToTextMode(batText)))
        return Fail(kOutputFailed, batMessage, batPath, e);
    if (kShellCounterparts) {
        std::string shPath = outputDir_ + std::string(sh);
        int e = platform::WriteWholeFile(shPath, shText);
        if (e == 0) e = platform::MakeExecutable(shPath);
        if (e != 0) return Fail(kOutputFailed, batMessage, shPath, e);
    }
    if (cfg.empty()) return 0;
    std::string cfgPath = outputDir_ + std::string(cfg);
    if (int e = platform::WriteWholeFile(cfgPath, ToTextMode(cfgText)))
        return Fail(kCompanionFailed, cfgMessage, cfgPath, e);
    return 0;
}

int MqSetup::WriteCreateScript() {
    std::string qm = QueueManagerName(nameBase_);
    std::string text =
        "crtmqm -lf 2048 -lp 5 -ls 20 " + qm + "\n\nstrmqm " + qm + "\n\nrunmqsc " + qm + "<create.cfg\n";
    return WriteScriptPair("create.bat", text, "create.sh", ShellScript(text), "", "", "创建脚本文件出错！",
                           "", false);
}

int MqSetup::WriteRemoveScript() {
    std::string text = "dltmqm " + QueueManagerName(nameBase_);
    return WriteScriptPair("remove.bat", text, "remove.sh", ShellScript(text + "\n"), "", "",
                           "创建删除脚本文件出错！", "", true);
}

int MqSetup::WriteStopScript() {
    std::string qm = QueueManagerName(nameBase_);
    std::string text = "runmqsc " + qm + "<sd.cfg\nendmqm -w " + qm + "\n\n";
    if (!listenPort_.empty()) text += "endmqlsr -m " + qm + "\n";
    return WriteScriptPair("sd.bat", text, "sd.sh", ShellScript(text), "sd.cfg",
                           ChannelCommands(channels_, "stop") + "end\n", "创建停止脚本文件出错！",
                           "创建停止配置文件出错！", false);
}

int MqSetup::WriteResetScript() {
    std::string text = "runmqsc " + QueueManagerName(nameBase_) + "<reset.cfg\n";
    std::string cfg = ChannelCommands(channels_, "stop") + ChannelCommands(channels_, "reset") +
                      ChannelCommands(channels_, "sta") + "*******\nend\n";
    return WriteScriptPair("reset.bat", text, "reset.sh", ShellScript(text), "reset.cfg", cfg,
                           "创建复位脚本文件出错！", "创建复位配置文件出错！", false);
}

int MqSetup::WriteStartScript() {
    std::string qm = QueueManagerName(nameBase_);
    std::string commands = "strmqm " + qm + "\n\nrunmqsc " + qm + "<st.cfg\n";
    if (!listenPort_.empty() && ipType_ == IP_FIXED)
        commands += "\nrunmqlsr -m " + qm + " -t tcp -p" + listenPort_ + "\n";
    std::string bat = "set MQTCPSDRPORT=1450,1499\n\n" + commands;
    std::string sh = ShellScript("export MQTCPSDRPORT=1450,1499\n\n" + commands);
    return WriteScriptPair("st.bat", bat, "st.sh", sh, "st.cfg", ChannelCommands(channels_, "sta") + "end\n",
                           "创建启动脚本文件出错！", "创建启动配置文件出错！", false);
}

}  // namespace zezodeve
