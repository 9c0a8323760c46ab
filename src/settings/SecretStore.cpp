/*
 * Keeps named secrets as name=value lines in one sealed file, which is rewritten whole at each
 * change. Get asks the service's credential first and opens the file only when that gives nothing.
 * Put works on the file alone, so a value it stores stays hidden from Get while a credential of
 * the same name exists. Both read through Load, which turns file errors into the store's result
 * codes, and Parse, which splits the text into entries.
 */
#include "settings/SecretStore.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/PrivateFile.h"
#include "platform/SealedText.h"
#include "platform/StationEnvironment.h"
#include "platform/Wipe.h"

namespace settings {
namespace {

using Entry = std::pair<std::string, std::string>;

// Returns the entries in file order, split at the first '=', so a value may contain one: "a=b=c"
// gives the name "a" and the value "b=c". Lines without '=' or with an empty name are dropped, and
// Put does not write them back.
std::vector<Entry> Parse(std::string_view text) {
    std::vector<Entry> entries;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Put ends its lines with "\r\n"; left in place, the '\r' would become part of the value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        std::size_t eq = line.find('=');
        // a line of '#' is a comment, never a secret: kept as one, the marker of sealed text
        // ("#sealed=...") could come first in a store written plain, which could then not be read
        if (eq != std::string_view::npos && eq > 0 && line.front() != '#')
            entries.emplace_back(std::string(line.substr(0, eq)), std::string(line.substr(eq + 1)));
        start = end + 1;
    }
    return entries;
}

// A line end inside a name or value would split one entry into two at the next Parse. The explicit
// length 3 keeps the NUL in the searched set.
bool HoldsLineEnd(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

}  // namespace

SecretStore::SecretStore(std::string path, std::string logModule)
    : path_(std::move(path)), logModule_(std::move(logModule)) {}

std::string SecretStore::PathForHome(std::string_view homeDir) {
    return platform::HomeLayout(homeDir).SecretFile();
}

SecretStore SecretStore::ForHome(std::string_view homeDir, std::string logModule) {
    return SecretStore(PathForHome(homeDir), std::move(logModule));
}

int SecretStore::Load(std::string& text) const {
    std::string stored;
    int e = platform::ReadPrivateFile(path_, stored);
    if (e == 0) {
        // a store written before sealing reads as it is, and is sealed when it is next written
        bool sealed = false;
        e = platform::OpenSealedText(stored, text, sealed);
        platform::Wipe(stored);
        if (e == 0) return 0;
        HVLog(logModule_.c_str(), "密码库%s不能解密（由其他账户或在其他计算机上加密，或已损坏）: %s",
              path_.c_str(), platform::ErrorText(e).c_str());
        return kSecretStoreUnreadable;
    }
    // Reached only when the read itself failed. An absent file counts as an empty store, which
    // lets the first Put create it.
    text.clear();
    if (e == ENOENT) return 0;
    if (e == EPERM) {
        HVLog(logModule_.c_str(),
              "密码库%s可被其他用户访问或不属于本用户，已拒绝使用；请检查其中的密码是否泄露，"
              "并以本用户执行 chown $(id -u) %s; chmod 600 %s",
              path_.c_str(), path_.c_str(), path_.c_str());
        return kSecretStoreExposed;
    }
    HVLog(logModule_.c_str(), "不能读取密码库%s: %s", path_.c_str(), platform::ErrorText(e).c_str());
    return kSecretStoreUnreadable;
}

bool SecretStore::FromCredential(std::string_view name, std::string& value) const {
    std::optional<std::string> dir = platform::StationEnv().credentialsDir;
    if (!dir || dir->empty()) return false;
    std::string text;
    // systemd made the directory and its files for this service alone
    if (platform::ReadWholeFile(*dir + "/" + std::string(name), text) != 0) return false;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    value = text;
    platform::Wipe(text);
    // An empty credential counts as none, so Get goes on to the file.
    return !value.empty();
}

int SecretStore::Get(std::string_view name, std::string& value) const {
    value.clear();
    if (FromCredential(name, value)) return 0;
    std::string text;
    int r = Load(text);
    if (r == 0) {
        r = kSecretMissing;
        std::vector<Entry> entries = Parse(text);
        // The test on r makes the first of several equal names win.
        for (auto& [key, v] : entries)
            if (r != 0 && key == name) {
                value = v;
                r = 0;
            }
        for (auto& e : entries) platform::Wipe(e.second);
    }
    platform::Wipe(text);
    return r;
}

int SecretStore::Put(std::string_view name, std::string_view value) {
    if (name.empty() || name.find('=') != name.npos || HoldsLineEnd(name) || HoldsLineEnd(value))
        return kSecretInvalid;
    std::string text;
    // Stopping on any load failure keeps an unreadable store from being replaced by one that holds
    // just the new entry.
    if (int r = Load(text)) return r;
    std::vector<Entry> entries = Parse(text);
    // Removes every entry of that name, since an older duplicate left in front would be the one
    // Get finds. The new value then goes to the end.
    std::erase_if(entries, [&](const Entry& en) { return en.first == name; });
    if (!value.empty()) entries.emplace_back(std::string(name), std::string(value));
    std::string out;
    for (const auto& [key, v] : entries) out += key + "=" + v + "\r\n";
    std::string sealed;
    int e = platform::SealText(out, sealed);
    // Written only when sealing succeeded; otherwise the old file stays as it was.
    if (e == 0) e = platform::WritePrivateFileAtomically(path_, sealed);
    platform::Wipe(sealed);
    platform::Wipe(text);
    platform::Wipe(out);
    for (auto& en : entries) platform::Wipe(en.second);
    if (e != 0) {
        HVLog(logModule_.c_str(), "不能写入密码库%s: %s", path_.c_str(), platform::ErrorText(e).c_str());
        return kSecretStoreUnwritable;
    }
    return 0;
}

}  // namespace settings
