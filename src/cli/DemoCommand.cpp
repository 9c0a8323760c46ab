// stationctl demo init: a complete station home to try the station on a machine without the network,
// the card or IBM MQ: settings, directories, a software card, the data centre's key, a stand-in queue
// manager made by the station's own MQ configuration tool, and sample flat files.
#include <openssl/rand.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "cli/Console.h"
#include "cli/DemoCard.h"
#include "log/AuxLog.h"
#include "log/HVLog.h"
#include "peer/DataCentre.h"
#include "peer/PeerConfig.h"
#include "platform/Clock.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"
#include "platform/HomeLayout.h"
#include "platform/OperatorPrompt.h"
#include "platform/Profile.h"
#include "platform/ProgramPath.h"
#include "platform/Registry.h"
#include "platform/SharedLibrary.h"
#include "platform/StationEnvironment.h"
#include "settings/CardSettings.h"
#include "settings/SecretStore.h"
#include "transport/SoftwareCard.h"
#include "zezodeve/MqConfigTool.h"
#include "zezodeve/ObjectNames.h"

namespace cli {
namespace {

constexpr const char* kInitDescription =
    "Makes a complete station home in DIR (which must not exist or be empty):\n"
    "  config/        config.ini, port.ini, VOZUririv.ini, exp_config.ini and the templates, secret.ini\n"
    "                 (the card PIN and the transport password, made up now), registry.ini\n"
    "  upload/ error/ backup/ download/ download-error/ receipt-backup/   the directories of the items\n"
    "  card/          a software IC card; port.cer  the data centre's certificate\n"
    "  peer/          the data-centre stand-in: its key, its PIN (secret.ini) and peer.ini\n"
    "  mqhost/ hvt/   the scripts and zez2a.ini written by the MQ configuration tool, which also creates\n"
    "                 and starts the stand-in queue manager QMHost05 in mqdata/ with its queues and "
    "channels\n"
    "  upload/        sample flat files of the four types, one manifest with faulty lines\n"
    "  station.env    the environment the commands need there: source it, cd DIR, run stationctl\n";

constexpr const char* kFooter =
    "Exit status: 0 made, 1 a step failed (the message says which; remove DIR and try again),\n"
    "2 usage error, DIR not empty or the templates not found.\n";

int Fail(const std::string& text, int code = kExitFaults) {
    std::fprintf(stderr, "stationctl demo init: %s\n", text.c_str());
    return code;
}

std::string Slash(std::string dir) {
    if (!dir.empty() && dir.back() != platform::kPathSep) dir += platform::kPathSep;
    return dir;
}

// A secret made up for the demo: `length` characters from `alphabet`.
std::string MadeUpSecret(std::string_view alphabet, std::size_t length) {
    std::string out;
    unsigned char bytes[64];
    while (out.size() < length) {
        if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
        for (unsigned char b : bytes) {
            // draws above the last whole multiple of the alphabet are dropped, so every character is as
            // likely
            if (b >= 256 - 256 % alphabet.size()) continue;
            if (out.size() < length) out += alphabet[b % alphabet.size()];
        }
    }
    return out;
}

#ifndef _WIN32
// One shell word: in single quotes, a quote inside written '\''.
std::string ShellWord(std::string_view text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
#endif

// The templates: --from, else $STATION_DEMO_DIR, else demo/ of the station's data directory, which is
// share/station/ beside the program's bin/ when installed and in the build tree alike.
std::string TemplatesDir(const std::string& given) {
    if (!given.empty()) return Slash(given);
    if (auto env = platform::StationEnv().demoDir; env && !env->empty()) return Slash(*env);
    return platform::DataDirectory() + "demo" + platform::kPathSep;
}

// Copies every file of `from` into `to` (no subdirectories). 0 or the first error.
int CopyFiles(const std::string& from, const std::string& to, const std::vector<std::string>& only = {}) {
    std::vector<platform::FileInfo> files;
    if (int e = platform::FindFiles(from, "*", files)) return e;
    for (const auto& f : files) {
        if (f.isDirectory) continue;
        if (!only.empty() && std::find(only.begin(), only.end(), f.name) == only.end()) continue;
        if (int e = platform::CopyFile(from + f.name, to + f.name, true)) return e;
    }
    return 0;
}

// Sets an environment variable for the scripts the tool runs, and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name), old_(platform::GetEnv(name)) {
        platform::SetEnv(name, value);
    }
    ~ScopedEnv() {
        if (old_)
            platform::SetEnv(name_, *old_);
        else
            platform::UnsetEnv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

// The configuration tool's messages for demo init: what it tells is shown, what it asks ("overwrite
// the scripts?") is the demo's own choice, answered yes without being shown, since nobody is asked.
class DemoPrompt final : public platform::OperatorPrompt {
  public:
    void Notify(std::string_view text, std::string_view caption, platform::PromptIcon icon) override {
        shown_.Notify(text, caption, icon);
    }
    bool Ask(std::string_view, std::string_view, platform::PromptIcon, bool) override { return true; }

  private:
    CliPrompt shown_;
};

// The queue manager, its queues and channels, zez2a.ini and the scripts, made by the station's own
// configuration tool in the home, and what the data-centre stand-in needs to
// know of them.
int MakeQueueManager(const std::string& home, const std::string& helpers, peer::PeerConfig& peerConfig) {
    ScopedEnv data("MQSTANDIN_DATA", home + "mqdata");
    std::string path = platform::GetEnv("PATH").value_or("/usr/bin:/bin");
    ScopedEnv commands("PATH", helpers + "mqbin" + platform::kPathListSep + path);
    const platform::Clock& clock = platform::DefaultClock();
    DemoPrompt prompt;
    logs::AuxLog log(home, clock);
    const platform::HomeLayout layout(home);
    platform::Registry registry(layout.RegistryFile());
    zezodeve::SetupContext context{prompt, log, clock, registry, layout.LogDir() + "demo-init.log"};
    zezodeve::MqConfigTool tool(context, zezodeve::SetupDirs{home, home + "mqhost/", home + "hvt/config/"});
    tool.Open();
    tool.values.hostNumber = "5";
    tool.values.netType = zezodeve::NET_HARVO;
    tool.values.runType = 0;
    tool.values.ipType = zezodeve::IP_DYNAMIC;  // the start script starts the sending channel
    tool.values.createAndStart = true;
    // a queue manager that could not be made is the end of the demo: every pass would fail on it
    if (int r = tool.Create(); r != zezodeve::kActionDone)
        return Fail("the MQ configuration tool did not make the queue manager (" + std::to_string(r) +
                    "): see its messages above, " + layout.LogDir() + "demo-init.log and " +
                    layout.ModuleLogDir("cfg"));

    const zezodeve::MqSetup& setup = tool.Setup();
    peerConfig.queueManager = zezodeve::QueueManagerName(setup.NameBase());
    for (const auto& channel : setup.Channels()) {
        if (channel.Type != "SDR") continue;
        peerConfig.channel = zezodeve::ChannelName(channel.Name);
        peerConfig.transmissionQueue = zezodeve::ChannelTransmitQueue(channel.Name);
        break;
    }
    peerConfig.replyQueue = platform::GetProfileString(home + "hvt/config/zez2a.ini", "ENT201", "qName", "");
    if (peerConfig.transmissionQueue.empty() || peerConfig.replyQueue.empty())
        return Fail("the generated configuration names no sending channel or no ENT201 queue");
    return 0;
}

// The station's card (software, or a SoftHSM2 token when `softHsmConf` is asked for), the data
// centre's key, the secrets and port.cer.
int MakeCards(const std::string& home, std::string* softHsmConf) {
    const platform::Clock& clock = platform::DefaultClock();
    std::string pin = MadeUpSecret("0123456789", 8);
    std::string password = MadeUpSecret("ABCDEFGHJKLMNPQRSTUVWXYZ23456789", 4);
    std::string centrePin = MadeUpSecret("0123456789", 8);
    if (pin.empty() || password.empty() || centrePin.empty())
        return Fail("no random numbers for the secrets");
    std::string error;
    const platform::HomeLayout layout(home);
    platform::CreateDirectories(layout.CardDir());
    platform::CreateDirectories(home + "peer");
    std::string soPin = softHsmConf ? MadeUpSecret("0123456789", 12) : "";
    if (softHsmConf) {
        if (soPin.empty()) return Fail("no random numbers for the secrets");
        *softHsmConf = MakeSoftHsmDemoCard(home, pin, soPin, error);
        if (softHsmConf->empty()) return Fail("the station's card: " + error);
    } else if (transport::CreateSoftwareCard(transport::CardFiles::InDirectory(layout.CardDir()), pin,
                                             "demo station", clock, 3650, error) != 0) {
        return Fail("the station's card: " + error);
    }
    if (transport::CreateSoftwareCard(transport::CardFiles::InDirectory(home + "peer"), centrePin,
                                      "demo data centre", clock, 3650, error) != 0)
        return Fail("the data centre's key: " + error);
    settings::SecretStore station = settings::SecretStore::ForHome(home, "exp");
    settings::SecretStore centre(home + "peer/secret.ini", peer::kPeerLogModule);
    if (station.Put(settings::kPinSecret, pin) != 0 ||
        station.Put(settings::kSecurePasswordSecret, password) != 0 ||
        centre.Put(peer::kPinSecret, centrePin) != 0 ||
        (!soPin.empty() && station.Put(settings::kCardSoPinSecret, soPin) != 0))
        return Fail("the secrets could not be stored");
    // The station checks receipts against the data centre's certificate.
    if (int e = platform::CopyFile(home + "peer/card.cer", layout.PortCertificate(), true))
        return Fail("port.cer: " + platform::ErrorText(e));
    return 0;
}

int WriteEnvironment(const std::string& home, const std::string& bin, const std::string& helpers,
                     const std::string& softHsmConf) {
#ifdef _WIN32
    // Windows: station.cmd sets the same variables in a console, and runs a command given to it
    // ("station.cmd stationctl send") in them. Paths in quotes; a '%' would be expanded, so none may hold
    // one.
    if ((home + bin + helpers).find_first_of("%\"") != std::string::npos)
        return Fail("a '%' or '\"' in " + home + ", " + bin + " or " + helpers);
    std::string text =
        "@echo off\r\n"
        "rem The environment of the demo station: run this file in a console, then stationctl in this\r\n"
        "rem directory; or \"station.cmd stationctl send\" to run one command in it.\r\n"
        "set \"HVT_HOME=" +
        home + "hvt\"\r\n" + "set \"STATION_MODULE_DIR=" + home + "\"\r\n" +
        "set \"STATION_REGISTRY=" + home + "config/registry.ini\"\r\n" + "set \"MQSTANDIN_DATA=" + home +
        "mqdata\"\r\n" + "set \"STATION_MQ_LIBRARY=" + helpers +
        platform::SharedLibraryFileName("mqstandin") + "\"\r\n" + "set \"PATH=" + bin + ";" + helpers +
        "mqbin;%PATH%\"\r\n" +
        "if [%1]==[] exit /b 0\r\n"
        "%*\r\n";
    if (int e = platform::WriteFileAtomically(home + "station.cmd", text))
        return Fail("station.cmd: " + platform::ErrorText(e));
    return 0;
#else
    std::string text =
        "# The environment of the demo station: source this file, then run stationctl in this directory.\n"
        "export HVT_HOME=" +
        ShellWord(home + "hvt") + "\n" + "export STATION_MODULE_DIR=" + ShellWord(home) + "\n" +
        "export STATION_REGISTRY=" + ShellWord(platform::HomeLayout(home).RegistryFile()) + "\n" +
        "export MQSTANDIN_DATA=" + ShellWord(home + "mqdata") + "\n" +
        "export STATION_MQ_LIBRARY=" + ShellWord(helpers + "libmqstandin.so") + "\n" +
        "export PATH=" + ShellWord(bin) + ":" + ShellWord(helpers + "mqbin") + ":\"$PATH\"\n";
    if (!softHsmConf.empty()) text += "export SOFTHSM2_CONF=" + ShellWord(softHsmConf) + "\n";
    if (int e = platform::WriteFileAtomically(home + "station.env", text))
        return Fail("station.env: " + platform::ErrorText(e));
    return 0;
#endif
}

int Init(const std::string& dirArg, const std::string& from, bool softhsm) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(dirArg, ec);
    if (ec) return Fail("cannot resolve " + dirArg, kExitUsage);
    if (std::filesystem::exists(dir) && !std::filesystem::is_empty(dir, ec))
        return Fail(dir.string() + " exists and is not empty; remove it or choose another directory",
                    kExitUsage);
    std::string templates = TemplatesDir(from);
    if (!platform::FileExists(templates + "config/config.ini"))
        return Fail("no demo templates in " + templates + " (use --from DIR)", kExitUsage);
    std::string home = Slash(dir.lexically_normal().generic_string());
    std::string bin = platform::ProgramDirectory();
    std::string helpers = platform::HelperDirectory();  // the MQ stand-in's library and commands

    for (auto sub :
         {"config", "log", "upload", "error", "backup", "download", "download-error", "receipt-backup"})
        if (int e = platform::CreateDirectories(home + sub))
            return Fail(home + sub + ": " + platform::ErrorText(e));
    if (int e = CopyFiles(templates + "config/", platform::HomeLayout(home).ConfigDir()))
        return Fail("templates: " + platform::ErrorText(e));

    logs::HVLogConfigure(home, platform::DefaultClock());  // the new home's logs, not the caller's
    peer::PeerConfig peerConfig;
    std::string softHsmConf;
    int r = MakeCards(home, softhsm ? &softHsmConf : nullptr);
    if (r == 0) r = MakeQueueManager(home, helpers, peerConfig);
    if (r != 0) return r;

    peerConfig.stationCertificate = "card/card.cer";
    peerConfig.keyDirectory = "peer/";
    peerConfig.secretFile = "peer/secret.ini";
    if (peer::SavePeerConfig(home + "peer/peer.ini", peerConfig) != 0)
        return Fail("peer/peer.ini not written");
    if (int e = CopyFiles(templates + "upload/", home + "upload/"))
        return Fail("sample flat files: " + platform::ErrorText(e));
    if (int e = CopyFiles(templates + "samples-bad/", home + "upload/", {"BAD0001.mft"}))
        return Fail("faulty sample: " + platform::ErrorText(e));
    if (int e = WriteEnvironment(home, bin, helpers, softHsmConf)) return e;

#ifdef _WIN32
    std::printf(
        "demo home made in %s\n  cd /d %s && station.cmd\n  stationctl send & stationctl peer --once & "
        "stationctl receive\n",
        home.c_str(), home.c_str());
#else
    std::printf(
        "demo home made in %s\n  source %sstation.env && cd %s\n  stationctl send; stationctl peer --once; "
        "stationctl receive\n",
        home.c_str(), home.c_str(), home.c_str());
#endif
    return kExitOk;
}

struct Options {
    std::string dir, from, card = "software";
};

RunFn Define(CLI::App& app) {
    auto o = std::make_shared<Options>();
    app.description(
        "A station home to try the station on a machine without the network, the card or IBM MQ.");
    app.footer(kFooter);
    app.require_subcommand(1);
    CLI::App* init = app.add_subcommand("init", kInitDescription);
    init->add_option("DIR", o->dir, "the new home")->required();
    init->add_option(
            "--from", o->from,
            "the demo templates (config/, upload/, samples-bad/); default $STATION_DEMO_DIR, else demo/ "
            "in the station's data directory ($STATION_DATA_DIR, else share/station/ beside the "
            "program's bin/ directory, installed or built)")
        ->type_name("TEMPLATES");
    init->add_option("--card", o->card,
                     "softhsm: the station's card is a SoftHSM2 token kept in card/softhsm/ (its own "
                     "configuration, named by SOFTHSM2_CONF in station.env), reached through PKCS#11 as "
                     "config/card.ini says; its P-256 key is made on the token, its certificate is "
                     "card/card.cer. Default: software, the PIN-sealed key file card/card.key")
        ->type_name("software|softhsm")
        ->check(CLI::Validator(
            [](std::string& v) {
                return v == "software" || v == "softhsm" ? std::string()
                                                         : "takes software or softhsm, not '" + v + "'";
            },
            ""));
    return [o] { return Init(o->dir, o->from, o->card == "softhsm"); };
}

const CommandRegistrar kRegistrar("demo", "demo init DIR: a complete station home with a stand-in network",
                                  &Define);

}  // namespace
}  // namespace cli
