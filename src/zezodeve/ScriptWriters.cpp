// The control scripts of this host's queue manager and the MQSC files three of them feed to runmqsc.
// The .bat files are what the Windows station runs; on POSIX a shell counterpart with the same
// commands is written beside each and is what runs there.
#include <string>

#include "platform/FileSystem.h"
#include "zezodeve/MqSetup.h"
#include "zezodeve/ObjectNames.h"
#include "zezodeve/ShellScripts.h"
#include "zezodeve/Template.h"

namespace zezodeve {
namespace {

#ifdef _WIN32
constexpr bool kShellCounterparts = false;
#else
constexpr bool kShellCounterparts = true;
#endif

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
    if (int e = platform::WriteWholeFile(cfgPath, ToMqscFile(cfgText)))
        return Fail(kCompanionFailed, cfgMessage, cfgPath, e);
    return 0;
}

int MqSetup::WriteCreateScript() {
    std::string qm = QueueManagerName(nameBase_);
    std::string crt = "crtmqm -lf 2048 -lp 5 -ls 20 " + qm, str = "strmqm " + qm,
                sc = "runmqsc " + qm + "<create.cfg";
    std::string text = crt + "\n\n" + str + "\n\n" + sc + "\n";
    // The shell counterpart ends at the first step that fails, with that step's exit code: a queue
    // manager that exists already (crtmqm 8) is not started and defined again as if it were new.
    std::string sh = crt + " || exit\n\n" + str + " || exit\n\n" + sc + " || exit\n";
    return WriteScriptPair("create.bat", text, "create.sh", ShellScript(sh), "", "", "创建脚本文件出错！", "",
                           false);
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
    std::string bat = "set MQTCPSDRPORT=1450,1499\n\nstrmqm " + qm + "\n\nrunmqsc " + qm + "<st.cfg\n";
    // strmqm's 5 says the queue manager runs already, which is what the script is for; any other
    // failure ends it. runmqlsr stays in the foreground until endmqlsr: the shell does not wait for it,
    // as the console does not wait for st.bat.
    std::string sh = "export MQTCPSDRPORT=1450,1499\n\nstrmqm " + qm +
                     " || { rc=$?; [ $rc -eq 5 ] || exit $rc; }\n\n" + "runmqsc " + qm + "<st.cfg\n";
    if (!listenPort_.empty() && ipType_ == IP_FIXED) {
        std::string listener = "runmqlsr -m " + qm + " -t tcp -p" + listenPort_;
        bat += "\n" + listener + "\n";
        sh += "\n" + listener + " &\n";
    }
    sh = ShellScript(sh);
    return WriteScriptPair("st.bat", bat, "st.sh", sh, "st.cfg", ChannelCommands(channels_, "sta") + "end\n",
                           "创建启动脚本文件出错！", "创建启动配置文件出错！", false);
}

}  // namespace zezodeve
