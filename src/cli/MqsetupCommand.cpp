// stationctl mqsetup: the MQ configuration tool's "创建" and "写配置信息" without a window. The inputs
// start as the dialog preselects them from the registry; the options replace them.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "cli/Console.h"
#include "log/AuxLog.h"
#include "platform/Clock.h"
#include "platform/OperatorPrompt.h"
#include "platform/Registry.h"
#include "settings/AssistDirs.h"
#include "settings/SystemSettings.h"
#include "zezodeve/MqConfigTool.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: stationctl mqsetup [create|write] [--host N] [--net 0|1] [--run INDEX] [--ip 0|1]\n"
    "                          [--no-start] [--yes] [--script-log FILE]\n"
    "       stationctl mqsetup runtypes\n"
    "\n"
    "The MQ configuration tool without its window. exp_config.ini and the templates are read from\n"
    "config/ beside the program (or in $STATION_MODULE_DIR); the scripts go to MQHostDir and zez2a.ini\n"
    "to IniDestDir of config/VOZUririv.ini there; the settings go to the registry file\n"
    "($STATION_REGISTRY, else config/registry.ini beside the program). Log lines: log/cfg/.\n"
    "\n"
    "create        (the default) writes create.cfg, the scripts (.bat and .sh), setenv, zez2a.ini\n"
    "              with its registry export, deploys zez2a.ini, stores the settings and, unless\n"
    "              --no-start, runs create.sh, for a dynamic IP st.sh, and setenv.sh; a script that\n"
    "              fails ends the run, and the step and MQ's answers are told (and logged in log/cfg/)\n"
    "write         only stores the settings in the registry\n"
    "runtypes      lists the run types of exp_config.ini with their INDEX\n"
    "\n"
    "  --host N       this host's number, digits, below 1000000\n"
    "  --net 0|1      0 因特网 (Internet, through the relay), 1 口岸专网 (private network)\n"
    "  --run INDEX    run type, counted from 0 as 'runtypes' lists them\n"
    "  --ip 0|1       0 动态IP (calls its peers), 1 固定IP (waits for them; listener on the port)\n"
    "  --no-start     create the files and settings but run no script (also --no-run)\n"
    "  --yes          answer the question before overwriting the scripts with yes\n"
    "  --script-log FILE  append the scripts' output to FILE (default: standard error)\n"
    "Without an option, a value stored by an earlier configuration is used, as the dialog shows it.\n"
    "\n"
    "The templates read from config/ are create.cfg.tpl, setenv.bat.tpl, zez2a.ini.tpl and\n"
    "HarvoSetEnv.exe; setenv.sh comes from setenv.sh.tpl when there is one, else from setenv.bat.\n"
    "\n"
    "A queue manager that exists is not changed: MQ's crtmqm refuses it (AMQ8110E) and runmqsc does\n"
    "not replace its objects (AMQ8150E), so create then fails. To apply a changed address, run type or\n"
    "IP type, stop and delete the old queue manager first (in MQHostDir: sh sd.sh; sh remove.sh), then\n"
    "run create again.\n"
    "\n"
    "Exit status: 0 done, 1 exp_config.ini missing or faulty (also a description that cannot make a\n"
    "working network), or a file, script or registry write failed, 2 usage error, invalid input or not\n"
    "confirmed.\n";

int UsageError(const std::string& text) {
    std::fprintf(stderr, "stationctl mqsetup: %s\n(stationctl mqsetup --help tells more)\n", text.c_str());
    return kExitUsage;
}

std::optional<int> Number(const std::string& text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoi(text);
}

int Run(const std::vector<std::string>& args) {
    if (WantsHelp(args)) {
        std::fputs(ConsoleText(kUsage).c_str(), stdout);  // the usage names the choices in Chinese
        return kExitOk;
    }
    std::string action = "create";
    std::optional<std::string> host;
    std::optional<int> net, run, ip;
    bool noStart = false, yes = false;
    std::string scriptLog = "/dev/stderr";
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        auto number = [&](std::optional<int>& into) {
            auto v = value();
            into = v ? Number(*v) : std::nullopt;
            return into.has_value();
        };
        if (i == 0 && (a == "create" || a == "write" || a == "runtypes")) {
            action = a;
        } else if (a == "--write-only") {
            action = "write";
        } else if (a == "--host") {
            host = value();
            if (!host) return UsageError("--host needs a number");
        } else if (a == "--net") {
            if (!number(net)) return UsageError("--net needs 0 or 1");
        } else if (a == "--run") {
            if (!number(run)) return UsageError("--run needs the index of a run type");
        } else if (a == "--ip") {
            if (!number(ip)) return UsageError("--ip needs 0 or 1");
        } else if (a == "--no-start" || a == "--no-run") {
            noStart = true;
        } else if (a == "--yes") {
            yes = true;
        } else if (a == "--script-log") {
            auto v = value();
            if (!v || v->empty()) return UsageError("--script-log needs a file");
            scriptLog = *v;
        } else {
            return UsageError("unknown argument '" + a + "'");
        }
    }

    settings::Station station;
    settings::ReadAssistDirs(station);
    zezodeve::SetupDirs dirs{settings::GetModuleDir(station), settings::GetMQHostDir(station),
                             settings::GetIniDestDir(station)};
    if (action == "create" && (dirs.mqHostDir.empty() || dirs.iniDestDir.empty()))
        return UsageError("MQHostDir and IniDestDir must be set in [Dir] of " +
                          settings::AssistFilePath(station));

    CliPrompt prompt(yes ? CliPrompt::Answer::Yes : CliPrompt::Answer::No);
    const platform::Clock& clock = platform::DefaultClock();
    logs::AuxLog log(dirs.moduleDir, clock);
    platform::Registry registry = platform::Registry::Default();
    zezodeve::SetupContext context{prompt, log, clock, registry, scriptLog};
    zezodeve::MqConfigTool tool(context, dirs);
    tool.Open();

    if (action == "runtypes") {
        const auto& list = tool.RunTypeList();
        for (std::size_t n = 0; n < list.size(); ++n) PrintOut(std::to_string(n) + "  " + list[n]);
        return list.empty() ? kExitFaults : kExitOk;
    }

    if (host) tool.values.hostNumber = *host;
    if (net) tool.values.netType = *net;
    if (run) tool.values.runType = *run;
    if (ip) tool.values.ipType = *ip;
    tool.values.createAndStart = !noStart;

    int result = action == "write" ? tool.WriteConfig() : tool.Create();
    switch (result) {
        case zezodeve::kActionDone:
            return kExitOk;
        case zezodeve::kActionInvalidInput:
        case zezodeve::kActionNotConfirmed:
            return kExitUsage;
        default:
            return kExitFaults;
    }
}

CommandRegistrar registrar("mqsetup",
                           "writes the queue manager's configuration and scripts (MQ configuration tool)",
                           &Run);

}  // namespace
}  // namespace cli
