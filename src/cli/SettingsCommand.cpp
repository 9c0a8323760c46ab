// stationctl settings: loads the settings of the current directory as the console does and prints
// them, and puts the card PIN or the transport password into the secret store without either ever
// appearing on a command line, in a log or on the screen.

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "cli/Home.h"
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

// Prints the loaded settings on standard output, or stores one of two secrets. Define declares the
// options and returns the function that, once the line is parsed, picks Show or SetSecret. Show
// passes one Station through the loaders and prints what they left in it, also after a failed
// load. SetSecret gets its text from ReadSecret, checks it and only then opens the store, so a
// refused secret changes nothing there. Explanations of failures go to stderr, and each path ends
// in one of the kExit codes.
constexpr const char* kDescription =
    "Without a subcommand: loads config/config.ini and config/port.ini of the current directory\n"
    "(the station's home) as the console does, reads config/VOZUririv.ini beside the program (or\n"
    "in $STATION_MODULE_DIR), and prints the result code and every setting as name=value. The PIN\n"
    "and the password are shown as *** when they are set. What the console would show in a message\n"
    "box goes to stderr.\n";

constexpr const char* kFooter =
    "The secret is never given on the command line.\n"
    "Exit status: 0 loaded / stored, 1 the settings could not be loaded, 2 usage or set-up error.\n";

// Returns the exit code so that a check can report and leave in one statement. The callers pass
// fixed texts, which keeps the rejected secret out of the message.
int UsageError(const std::string& text) {
    std::fprintf(stderr, "stationctl settings: %s\n(stationctl settings --help tells more)\n", text.c_str());
    return kExitUsage;
}

// The mask has the same length for every secret, so 4 and 20 characters both give ***; an empty
// result tells that none is set.
std::string Masked(std::string_view secret) {
    return secret.empty() ? "" : "***";
}

void Print(const std::string& name, const std::string& value) {
    PrintOut(name + "=" + value);
}

int Show() {
    settings::Station station;
    CliPrompt prompt(CliPrompt::Answer::No, true);
    int configCode = 0;
    // The loaders below get no path of their own, so the home must be in station before the first
    // of them runs.
    station.HomeDir = Home().Dir();
    int result = settings::LoadSettings(station, prompt, &configCode);
    settings::ReadAssistDirs(station);
    settings::AutoStartSettings autoStart = settings::ReadAutoStart(station);
    std::string password;
    // Comes after LoadSettings because the module name is taken from station; a name still empty
    // then falls back to "exp", the one SetSecret uses.
    settings::SecretStore::ForHome(station.HomeDir,
                                   station.LogModuleName.empty() ? "exp" : station.LogModuleName)
        .Get(settings::kSecurePasswordSecret, password);

    const settings::SystemSettings& s = station.Settings;
    Print("result", std::to_string(result));
    Print("ReadConfigFile", std::to_string(configCode));
    Print("ItemCount", std::to_string(s.ItemCount));
    // Both bounds are needed: a count above kMaxItems would read past the array. ItemCount above
    // is still printed as loaded.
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
    Print("IcCodePwd", Masked(s.IcCodePwd.View()));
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
    // Only LoadSettings' result decides the exit status; configCode is just shown.
    return result == 0 ? kExitOk : kExitFaults;
}

// The first line of FILE or of standard input, without its line end; false (reported) when FILE
// cannot be read or the terminal's echo cannot be turned off.
bool ReadSecret(const std::string& file, const char* what, std::string& secret) {
    std::string text;
    if (file.empty() || file == "-") {
        // Must stay in scope until getline has returned, or the secret would be typed with the
        // echo on.
        NoEcho quiet;
        if (quiet.Failed()) {
            std::fprintf(
                stderr,
                "stationctl settings: the terminal's echo cannot be turned off, so the %s would show; "
                "give it in a file (FILE) instead\n",
                what);
            return false;
        }
        // The prompt goes to stderr, which keeps standard output for the result.
        if (quiet.Active()) std::fprintf(stderr, "%s: ", what);
        // Input that ends at once leaves text empty, which SetSecret refuses for both secrets.
        std::getline(std::cin, text);
    } else if (int e = platform::ReadWholeFile(file, text)) {
        std::fprintf(stderr, "stationctl settings: cannot read %s: %s\n", file.c_str(),
                     platform::ErrorText(e).c_str());
        return false;
    }
    // Without a line end find gives npos and the whole text is taken. "1234\r\nnote" becomes
    // "1234\r" here and "1234" after the next line; blanks are kept and count towards the length.
    secret = text.substr(0, text.find('\n'));
    if (!secret.empty() && secret.back() == '\r') secret.pop_back();
    return true;
}

int SetSecret(const std::string& file, std::string_view name) {
    const bool pin = name == settings::kPinSecret;
    std::string secret;
    // ReadSecret has already told the cause, so only the code is passed on.
    if (!ReadSecret(file, pin ? "PIN" : "password", secret)) return kExitUsage;
    // A std::string counts a NUL as a character, so the length checks below would let it through.
    if (secret.find('\0') != std::string::npos) return UsageError("the secret holds a NUL byte");
    // The longest PIN is one less than kIcCodePwdWidth; the 20 in the message is written out and
    // must change with that constant.
    if (pin && (secret.empty() || secret.size() >= settings::kIcCodePwdWidth))
        return UsageError("the PIN must have 1 to 20 characters");
    // size() counts bytes, so a character that UTF-8 encodes in two takes two of the four places.
    if (!pin && secret.size() != 4) return UsageError("the password must have exactly 4 characters");

    // the operator reads the outcome here; the store's own log lines go to the transport's module
    settings::SecretStore store = settings::SecretStore::ForHome(Home().Root(), "exp");
    switch (store.Put(name, secret)) {
        case 0:
            // A string_view need not end in a NUL, which %s requires, hence the copy.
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

RunFn Define(CLI::App& app) {
    // Parsing writes through this pointer after Define has returned, so the string is shared with
    // the returned function, which keeps it alive.
    auto file = std::make_shared<std::string>();
    app.description(kDescription);
    app.footer(kFooter);
    // None leads to Show; naming both subcommands is a parse error, which lets their options share
    // one string.
    app.require_subcommand(0, 1);
    const char* fileText =
        "read the secret from the first line of FILE ('-' or no option: standard input; a terminal does not "
        "echo it)";
    CLI::App* setPin = app.add_subcommand(
        "set-pin",
        "stores the IC card PIN (at most 20 characters) in config/secret.ini, a file only its owner "
        "may read");
    setPin->add_option("--pin-file", *file, fileText)->type_name("FILE");
    CLI::App* setPassword =
        app.add_subcommand("set-password", "stores the transport's 4-character secure-object password there");
    setPassword->add_option("--password-file", *file, fileText)->type_name("FILE");
    // parsed() has its answer only after the command line was parsed, so the choice is made inside
    // the function and not in Define.
    return [file, setPin, setPassword] {
        if (setPin->parsed()) return SetSecret(*file, settings::kPinSecret);
        if (setPassword->parsed()) return SetSecret(*file, settings::kSecurePasswordSecret);
        return Show();
    };
}

// Constructing this object hands Define to the command table; no code here calls Define directly.
const CommandRegistrar kRegistrar("settings",
                                  "print the settings as the console loads them; set-pin, set-password",
                                  &Define);

}  // namespace
}  // namespace cli
