// stationctl mqsetup: the MQ configuration tool's "创建" and "写配置信息" without a window. The inputs
// start as the dialog preselects them from the registry; the options replace them.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "cli/Console.h"
#include "log/AuxLog.h"
#include "platform/Clock.h"
#include "platform/OperatorPrompt.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "settings/AssistDirs.h"
#include "settings/SystemSettings.h"
#include "zezodeve/MqConfigTool.h"

namespace cli {
namespace {

constexpr const char* kDescription =
    "The MQ configuration tool without its window. exp_config.ini and the templates are read from\n"
    "config/ beside the program (or in $STATION_MODULE_DIR); the scripts go to MQHostDir and zez2a.ini\n"
    "to IniDestDir of config/VOZUririv.ini there; the settings go to the registry file\n"
    "($STATION_REGISTRY, else config/registry.ini beside the program). Log lines: log/cfg/.\n"
    "\n"
    "ACTION is one of:\n"
    "create        (the default) writes create.cfg, the scripts (.bat and .sh), setenv, zez2a.ini\n"
    "              with its registry export, deploys zez2a.ini, stores the settings and, unless\n"
    "              --no-start, runs create.sh, for a dynamic IP st.sh, and setenv.sh; a script that\n"
    "              fails ends the run, and the step and MQ's answers are told (and logged in log/cfg/)\n"
    "write         only stores the settings in the registry (also --write-only)\n"
    "progress-queue  adds the send pass's progress queue (QL<host>PROGRESS) to the queue manager\n"
    "              made earlier, which must be running, and names it as progressQName in the send\n"
    "              profiles of zez2a.ini (backed up first): the send pass then commits how far each\n"
    "              file went with its lines, so a kill or a failure sends no line twice\n"
    "runtypes      lists the run types of exp_config.ini with their INDEX\n";

constexpr const char* kFooter =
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

// Returns the exit status, so that a caller can report and leave in one statement.
int UsageError(const std::string& text) {
    std::fprintf(stderr, "stationctl mqsetup: %s\n(stationctl mqsetup --help tells more)\n", text.c_str());
    return kExitUsage;
}

// The defaults are what a call without arguments gets. host, net, run and ip are optional because
// "not given" must stay different from 0, which is a valid choice for the three numbers.
struct Options {
    std::string action = "create";
    bool writeOnly = false;
    std::optional<std::string> host;
    std::optional<int> net, run, ip;
    bool noStart = false, yes = false;
    std::string scriptLog = platform::kCallersStandardError;
};

int Run(Options o) {
    const std::string action = o.writeOnly ? "write" : o.action;
    const bool yes = o.yes;
    const std::string& scriptLog = o.scriptLog;
    settings::Station station;
    settings::ReadAssistDirs(station);
    zezodeve::SetupDirs dirs{settings::GetModuleDir(station), settings::GetMQHostDir(station),
                             settings::GetIniDestDir(station)};
    if ((action == "create" || action == "progress-queue") &&
        (dirs.mqHostDir.empty() || dirs.iniDestDir.empty()))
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

    if (o.host) tool.values.hostNumber = *o.host;
    if (o.net) tool.values.netType = *o.net;
    if (o.run) tool.values.runType = *o.run;
    if (o.ip) tool.values.ipType = *o.ip;
    tool.values.createAndStart = !o.noStart;

    int result = action == "write"            ? tool.WriteConfig()
                 : action == "progress-queue" ? tool.AddProgressQueue()
                                              : tool.Create();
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

RunFn Define(CLI::App& app) {
    auto o = std::make_shared<Options>();
    app.description(kDescription);
    app.footer(kFooter);
    app.add_option("ACTION", o->action, "create (the default), write, progress-queue or runtypes")
        ->check(CLI::Validator(
            [](std::string& v) {
                return v == "create" || v == "write" || v == "runtypes" || v == "progress-queue"
                           ? std::string()
                           : "is create, write, progress-queue or runtypes, not '" + v + "'";
            },
            ""));
    app.add_flag("--write-only", o->writeOnly, "the same as the action write");
    app.add_option("--host", o->host, "this host's number, digits, below 1000000")->type_name("N");
    app.add_option("--net", o->net, "0 因特网 (Internet, through the relay), 1 口岸专网 (private network)")
        ->type_name("0|1")
        ->check(WholeNumber(0, 1, "0 or 1"));
    app.add_option("--run", o->run, "run type, counted from 0 as 'runtypes' lists them")
        ->type_name("INDEX")
        ->check(WholeNumber(0, 999999999, "the index of a run type"));
    app.add_option("--ip", o->ip,
                   "0 动态IP (calls its peers), 1 固定IP (waits for them; listener on the port)")
        ->type_name("0|1")
        ->check(WholeNumber(0, 1, "0 or 1"));
    app.add_flag("--no-start,--no-run", o->noStart, "create the files and settings but run no script");
    app.add_flag("--yes", o->yes, "answer the question before overwriting the scripts with yes");
    app.add_option("--script-log", o->scriptLog,
                   "append the scripts' output to FILE (default: standard error)")
        ->type_name("FILE")
        ->check(
            CLI::Validator([](std::string& v) { return v.empty() ? std::string("needs a file") : ""; }, ""));
    return [o] { return Run(*o); };
}

CommandRegistrar registrar("mqsetup",
                           "writes the queue manager's configuration and scripts (MQ configuration tool)",
                           &Define);

}  // namespace
}  // namespace cli
