#pragma once
// The MQ configuration tool's model of this host and its writers. The model is filled from the host
// number, three choices and exp_config.ini; the writers turn it into the queue manager's MQSC file,
// its control scripts (with shell counterparts on POSIX), the environment script, the transport
// configuration zez2a.ini, its registry export and its registry keys. Nothing here draws a window:
// messages go through the OperatorPrompt, log lines to the "cfg" auxiliary log.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "log/AuxLog.h"
#include "platform/Clock.h"
#include "platform/OperatorPrompt.h"
#include "platform/Registry.h"

namespace zezodeve {

inline constexpr int NET_INET = 0;    // 因特网
inline constexpr int NET_HARVO = 1;   // 口岸专网
inline constexpr int IP_DYNAMIC = 0;  // 动态IP
inline constexpr int IP_FIXED = 1;    // 固定IP

// Caption of the tool's input and file messages; the others carry the program's own title, which an
// empty caption stands for.
inline constexpr std::string_view kToolCaption = "ZezodeVE";
inline constexpr std::string_view kProgramTitle = "";
// The registry key the tool owns and the channel monitor reads.
inline constexpr std::string_view kConfigKey = "SOFTWARE\\Harvo\\MQ\\CONFIG";
// Parent of the transport configuration's keys, one per section of zez2a.ini.
inline constexpr std::string_view kTransportKey = "SOFTWARE\\Harvo\\MQ\\CONFIG\\ZEZ2A\\";

// The shared directories the tool works in, each ending with the separator: the program's directory
// (templates are in its config/), where the scripts are written and run, where zez2a.ini is deployed.
struct SetupDirs {
    std::string moduleDir;
    std::string mqHostDir;
    std::string iniDestDir;
};

struct RemoteQmgr {
    std::string Name;       // effective name, after the run type's override
    bool ViaRelay = false;  // reached through the relay queue manager
};

struct RemoteQueue {
    std::string Queue;  // suffix as listed for the remote queue manager (may be empty)
    std::string Qmgr;   // Name of the owning RemoteQmgr
};

struct ChannelDef {
    std::string Name;      // without "CH"
    std::string Type;      // "SDR", "RCVR" or "RQSTR"
    std::string ConnName;  // may be empty
};

// What the writers need from outside. Everything referenced must outlive the MqSetup.
struct SetupContext {
    platform::OperatorPrompt& prompt;
    logs::AuxLog& log;
    const platform::Clock& clock;
    platform::Registry& registry;
    std::string scriptOutput;  // file the scripts' output is appended to; empty: discarded
};

// Results of the writers: 0 when done, else the step that failed (its message has been shown).
inline constexpr int kTemplateMissing = -1;  // a template or the environment helper could not be read
inline constexpr int kOutputFailed = -2;     // the file (or its shell counterpart) could not be written
inline constexpr int kCompanionFailed = -3;  // a script was written, its .cfg could not be
inline constexpr int kBackupFailed = -4;     // the old zez2a.ini could not be backed up
inline constexpr int kUnsafeModel = -5;      // the model holds refused texts: nothing is generated
inline constexpr int kRegistryFailed = -6;   // a registry key could not be written
inline constexpr int kStepsFailed = -7;      // GenerateAll / RunScripts: at least one step failed
inline constexpr int kUnworkableModel = -8;  // the model cannot make a working network: nothing generated

class MqSetup {
  public:
    explicit MqSetup(SetupContext& context);

    // ---- the model ----
    // Empties the name base, the listen port, the four object lists and the refused texts.
    void ResetModel();
    // TemplateDir = moduleDir + "./config/", OutputDir = mqHostDir; keeps iniDestDir for deployment.
    void SetDirectories(const SetupDirs& dirs);
    // Derives NameBase and HostId from the host number as typed. A text that is not all digits is
    // refused (recorded in RefusedTexts) and leaves both empty, since the name base goes into scripts.
    void SetHostNumber(std::string_view hostNumber);
    // Sets the three choices; NET_HARVO also empties RelayQueue.
    void SetChoices(int runType, int netType, int ipType);
    // Reads exp_config.ini at `path` into the model (after SetChoices); missing sections and keys
    // give their defaults, and a count above 99 is refused (RefusedTexts) and read as 99. Always 0:
    // the caller has made sure the file exists.
    int LoadDescription(std::string_view path);
    // Appends the sending and receiving channel of every remote queue manager.
    void BuildChannels();

    // The adders return false and change nothing for an empty name (where names must be non-empty), a
    // duplicate key, or a name MQ would not take; the last kind is also recorded in RefusedTexts.
    bool AddLocalQueue(std::string_view suffix);
    bool AddRemoteQmgr(std::string_view name, bool viaRelay);
    bool AddRemoteQueue(std::string_view queue, std::string_view qmgr);
    bool AddChannel(std::string_view name, std::string_view type, std::string_view connName);

    // Connection name of the remote queue manager at `index` for the chosen net and run type; empty
    // when exp_config.ini gives none.
    std::string AddressOf(std::size_t index) const;
    // Texts from exp_config.ini or the host number that were refused because they could change what
    // a generated file does; while any is held, GenerateAll writes nothing.
    const std::vector<std::string>& RefusedTexts() const { return refused_; }
    // Why the configuration of the loaded model could not carry messages, each naming the section and
    // key of exp_config.ini to mend: an Internet host without its relay queue manager (RELAYQ_rt), a
    // peer without address for the chosen net and run type, a queue that zez2a.ini (from TemplateDir's
    // zez2a.ini.tpl, when there is one) names but the model does not define. Empty when none.
    std::vector<std::string> NetworkFaults() const;

    const std::string& OutputDir() const { return outputDir_; }
    const std::string& TemplateDir() const { return templateDir_; }
    const std::string& IniDestDir() const { return iniDestDir_; }
    const std::string& DescriptionPath() const { return descriptionPath_; }
    const std::string& NameBase() const { return nameBase_; }
    const std::string& HostId() const { return hostId_; }
    int RunType() const { return runType_; }
    int NetType() const { return netType_; }
    int IpType() const { return ipType_; }
    const std::string& RelayQueue() const { return relayQueue_; }
    const std::string& ListenPort() const { return listenPort_; }
    const std::string& EmsQmgr() const { return emsQmgr_; }
    const std::vector<std::string>& RunTypeNames() const { return runTypeNames_; }
    const std::vector<std::string>& LocalQueues() const { return localQueues_; }
    const std::vector<RemoteQmgr>& RemoteQmgrs() const { return remoteQmgrs_; }
    const std::vector<RemoteQueue>& RemoteQueues() const { return remoteQueues_; }
    const std::vector<ChannelDef>& Channels() const { return channels_; }
    const std::vector<std::string>& InetAddresses() const { return inetAddresses_; }
    const std::vector<std::string>& HarvoAddresses() const { return harvoAddresses_; }

    // ---- the writers; each shows its own failure and returns one of the codes above ----
    // create.cfg from TemplateDir's create.cfg.tpl and the model.
    int WriteMqscFile();
    // create.bat / remove.bat / sd.bat+sd.cfg / reset.bat+reset.cfg / st.bat+st.cfg, and on POSIX the
    // matching .sh beside each .bat.
    int WriteCreateScript();
    int WriteRemoveScript();
    int WriteStopScript();
    int WriteResetScript();
    int WriteStartScript();
    // Every file, in order, then the deployment of zez2a.ini into IniDestDir. kUnsafeModel without
    // writing anything while RefusedTexts is not empty, kUnworkableModel while NetworkFaults is not;
    // kStepsFailed when a step failed.
    int GenerateAll();
    // Copies HarvoSetEnv.exe from TemplateDir into OutputDir.
    int CopyEnvHelper();
    // setenv.bat from its template and, on POSIX, setenv.sh from setenv.sh.tpl or, without one, from
    // setenv.bat (ShellFromBatch).
    int WriteEnvFile();
    // zez2a.ini from its template, byte for byte apart from the placeholders.
    int WriteTransportIni();
    // zez2a.reg from the zez2a.ini in OutputDir.
    int WriteRegistryExport();
    // Backs up target's zez2a.ini (zez2a.ini.YYYYmmdd-HHMMSS) and copies OutputDir's over it.
    int DeployTransportIni(std::string_view target);
    // Runs the create script, for a dynamic IP the start script, then the environment script, each
    // in OutputDir and to its end, then WriteTransportRegistry. A script that cannot be started or that
    // ends with an exit code other than 0 (runmqsc's 10 or 20, crtmqm's 8 for a queue manager that
    // exists, a command not found, ...) is told to the operator and logged with the lines MQ answered,
    // and nothing after it runs: kStepsFailed. The scripts' output also goes to scriptOutput.
    int RunScripts();
    // One registry key per section of OutputDir's zez2a.ini with its values.
    int WriteTransportRegistry();
    // For a queue manager made before the send pass kept its progress on MQ: defines this host's
    // progress queue on the running queue manager (runmqsc through progress.sh / progress.bat in
    // OutputDir; a queue that exists is left as it is) and names it as progressQName in the send
    // profiles of the zez2a.ini in IniDestDir (backed up first) and in OutputDir, then writes the
    // registry keys again. 0, kUnworkableModel (no name base), kOutputFailed, kBackupFailed,
    // kStepsFailed (runmqsc failed: told with MQ's answers), kRegistryFailed.
    int AddProgressQueue();

  private:
    void Refuse(std::string_view text);
    std::string RunTypeWord() const;  // the key word of the chosen run type, "" when out of range
    std::string ListedName(std::size_t index) const;  // how rqmgr lists the RemoteQmgr at `index`
    bool ViaRelayQmgr(std::string_view name) const;
    std::string MqscText(std::string_view templateText) const;
    std::string ExpandWith(std::string_view templateText, bool forEnvironment) const;
    int Fail(int code, std::string_view message, std::string_view path, int error);
    // Runs a script of OutputDir in OutputDir (sh, or cmd.exe on Windows) and hands its output on to
    // the context's script output. Returns the process layer's error (0 when it ran) with the
    // script's exit code and output.
    int RunOutputScript(std::string_view script, int& exitCode, std::string& output);
    int WriteScriptPair(std::string_view bat, std::string_view batText, std::string_view sh,
                        std::string_view shText, std::string_view cfg, std::string_view cfgText,
                        std::string_view batMessage, std::string_view cfgMessage, bool batRaw);

    SetupContext& ctx_;
    std::string outputDir_, templateDir_, iniDestDir_, descriptionPath_;
    std::string nameBase_, hostId_;
    int runType_ = 0, netType_ = NET_INET, ipType_ = IP_DYNAMIC;
    std::string relayQueue_, listenPort_, emsQmgr_;
    std::string relaySection_;  // the name the relay lookup took from rqmgr's name1
    std::vector<std::string> runTypeNames_, localQueues_;
    std::vector<RemoteQmgr> remoteQmgrs_;
    std::vector<RemoteQueue> remoteQueues_;
    std::vector<ChannelDef> channels_;
    std::vector<std::string> inetAddresses_, harvoAddresses_;
    // For each RemoteQmgr, the position of the rqmgr entry that produced it, which selects its block
    // of the address lists even when an earlier entry was dropped.
    std::vector<std::size_t> addressBlock_;
    std::vector<std::string> refused_;
};

// Creates every directory of `path` up to its last separator (the text after it is not created);
// levels that exist or cannot be made are passed over. 0 when the directory exists afterwards.
int CreateDirectoryPath(std::string_view path);

}  // namespace zezodeve
