// stationctl settings: loads the settings of the current directory as the console does and prints
// them, and puts the card PIN or the transport password into the secret store without either ever
// appearing on a command line, in a log or on the screen.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "cli/NoEcho.h"
#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/OperatorPrompt.h"
#include "settings/AssistDirs.h"
#include "settings/LoadSettings.h"
#include "settings/SecretStore.h"
#include "settings/SystemSettings.h"

namespace cli {
namespace {

constexpr const char* kUsage =
    "usage: stationctl settings\n"
    "       stationctl settings set-pin [--pin-file FILE]\n"
    "       stationctl settings set-password [--password-file FILE]\n"
    "\n"
    "Without a subcommand: loads config/config.ini and config/port.ini of the current directory\n"
    "(the station's home) as the console does, reads config/VOZUririv.ini beside the program (or\n"
    "in $STATION_MODULE_DIR), and prints the result code and every setting as name=value. The PIN\n"
    "and the password are shown as *** when they are set. What the console would show in a message\n"
    "box goes to stderr.\n"
    "\n"
    "set-pin       stores the IC card PIN (at most 20 characters) in config/secret.ini, a file only\n"
    "              its owner may read\n"
    "set-password  stores the transport's 4-character secure-object password there\n"
    "  --pin-file FILE, --password-file FILE\n"
    "              read the secret from the first line of FILE ('-' or no option: standard input;\n"
    "              a terminal does not echo it)\n"
    "\n"
    "Exit status: 0 loaded / stored, 1 the settings could not be loaded, 2 usage or set-up error.\n";

int UsageError(const std::string& text) {
    std::fprintf(stderr, "stationctl settings: %s\n(stationctl settings --help tells more)\n", text.c_str());
    return kExitUsage;
}

std::string Masked(const std::string& secret) {
    return secret.empty() ? "" : "***";
}

void Print(const std::string& name, const std::string& value) {
    PrintOut(name + "=" + value);
}

int Show() {
    settings::Station station;
    CliPrompt prompt(CliPrompt::Answer::No, true);
    int configCode = 0;
    int result = settings::LoadSettings(station, prompt, &configCode);
    settings::ReadAssistDirs(station);
    settings::AutoStartSettings autoStart = settings::ReadAutoStart(station);
    std::string password;
    settings::SecretStore::ForHome(station.HomeDir,
                                   station.LogModuleName.empty() ? "exp" : station.LogModuleName)
        .Get(settings::kSecurePasswordSecret, password);

    const settings::SystemSettings& s = station.Settings;
    Print("result", std::to_string(result));
    Print("ReadConfigFile", std::to_string(configCode));
    Print("ItemCount", std::to_string(s.ItemCount));
    for (int i = 0; i < settings::kMaxItems && i < s.ItemCount; ++i) {
        const settings::MessageItem& item = s.Items[i];
        std::string p = "Items[" + std::to_string(i) + "].";
        Print(p + "ItemTag", item.ItemTag);
        Print(p + "Name", item.Name);
        Print(p + "DealMode", item.DealMode);
        Print(p + "UpdownloadPath", item.UpdownloadPath);
        Print(p + "ErrDir", item.ErrDir);
        Print(p + "BackupDir", item.BackupDir);
        Print(p + "Note", item.Note);
    }
    Print("uLogElapse", std::to_string(s.uLogElapse));
    Print("uPutElapse", std::to_string(s.uPutElapse));
    Print("uGetElapse", std::to_string(s.uGetElapse));
    Print("SystemName", s.SystemName);
    Print("UpDownMode", s.UpDownMode);
    Print("ErrMode", s.ErrMode);
    Print("IcCodePwd", Masked(s.IcCodePwd));
    Print("SENDID", station.SENDID);
    Print("LogModuleName", station.LogModuleName);
    Print("HomeDir", station.HomeDir);
    Print("ModuleDir", station.ModuleDir);
    Print("DownloadItemIndex", std::to_string(station.DownloadItemIndex));
    Print("IniDestDir", station.IniDestDir);
    Print("MQHostDir", station.MQHostDir);
    Print("HarvoDir", station.HarvoDir);
    Print("HarvoWorkDir", station.HarvoWorkDir);
    Print("AutoStart", std::to_string(autoStart.AutoStart));
    Print("TimeSlot", std::to_string(autoStart.TimeSlot));
    Print("SecurePassword", Masked(password));
    if (result != 0)
        std::fprintf(stderr,
                     "stationctl settings: the settings could not be loaded (ReadConfigFile %d); the day log "
                     "under log/ tells why\n",
                     configCode);
    return result == 0 ? kExitOk : kExitFaults;
}

// The first line of FILE or of standard input, without its line end; false (reported) when FILE
// cannot be read.
bool ReadSecret(const std::string& file, const char* what, std::string& secret) {
    std::string text;
    if (file.empty() || file == "-") {
        NoEcho quiet;
        if (quiet.Active()) std::fprintf(stderr, "%s: ", what);
        std::getline(std::cin, text);
    } else if (int e = platform::ReadWholeFile(file, text)) {
        std::fprintf(stderr, "stationctl settings: cannot read %s: %s\n", file.c_str(),
                     platform::ErrorText(e).c_str());
        return false;
    }
    secret = text.substr(0, text.find('\n'));
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    return true;
}

int SetSecret(const std::vector<std::string>& args, std::string_view name) {
    const bool pin = name == settings::kPinSecret;
    const std::string option = pin ? "--pin-file" : "--password-file";
    std::string file;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == option && i + 1 < args.size()) {
            file = args[++i];
        } else if (args[i].rfind(option + "=", 0) == 0) {
            file = args[i].substr(option.size() + 1);
        } else {
            return UsageError("unknown argument '" + args[i] +
                              "' (the secret is never given on the command line)");
        }
    }
    std::string secret;
    if (!ReadSecret(file, pin ? "PIN" : "password", secret)) return kExitUsage;
    if (secret.find('\0') != std::string::npos) return UsageError("the secret holds a NUL byte");
    if (pin && (secret.empty() || secret.size() >= settings::kIcCodePwdWidth))
        return UsageError("the PIN must have 1 to 20 characters");
    if (!pin && secret.size() != 4) return UsageError("the password must have exactly 4 characters");

    // the operator reads the outcome here; the store's own log lines go to the transport's module
    settings::SecretStore store = settings::SecretStore::ForHome(platform::GetCurrentDirectory(), "exp");
    switch (store.Put(name, secret)) {
        case 0:
            std::printf("%s stored in %s\n", std::string(name).c_str(), store.Path().c_str());
            return kExitOk;
        case settings::kSecretStoreExposed:
            std::fprintf(stderr,
                         "stationctl settings: %s can be read by others; it is left alone. Check whether its "
                         "secrets are known, then 'chmod 600' it.\n",
                         store.Path().c_str());
            return kExitUsage;
        default:
            std::fprintf(stderr,
                         "stationctl settings: cannot write %s (is this the station's home, with config/?)\n",
                         store.Path().c_str());
            return kExitUsage;
    }
}

int RunSettings(const std::vector<std::string>& args) {
    if (WantsHelp(args)) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (args.empty()) return Show();
    if (args[0] == "set-pin") return SetSecret(args, settings::kPinSecret);
    if (args[0] == "set-password") return SetSecret(args, settings::kSecurePasswordSecret);
    return UsageError("unknown argument '" + args[0] + "'");
}

const CommandRegistrar kRegistrar("settings",
                                  "print the settings as the console loads them; set-pin, set-password",
                                  &RunSettings);

}  // namespace
}  // namespace cli
