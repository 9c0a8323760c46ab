/*
 * Reads and writes the station's bracketed configuration file, with the PIN handled apart from it.
 * ReadConfigFile loads the text, cuts out the two blocks with FindBlock, and passes them to
 * ReadItems and ReadSystem, which fill the station's settings and stop at the first fault.
 * WriteConfigFile checks and builds the whole text in memory before it replaces the file, and then
 * stores the PIN. The key tables drive both directions, so a key added to a table is both read and
 * written.
 */
#include "settings/ConfigFile.h"

#include <climits>
#include <string_view>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/InputFile.h"
#include "settings/SecretStore.h"

namespace settings {
namespace {

// Ties a key to its settings field through a pointer to member, together with the codes for a
// missing and an overlong value. The width counts one place more than the characters allowed,
// hence the width - 1 in the checks.
struct ItemKey {
    const char* name;
    std::string MessageItem::*field;
    std::size_t width;
    int missing, tooLong;
};

// In the order they are looked up; the first missing one decides the result.
const ItemKey kItemKeys[] = {
    {"Name", &MessageItem::Name, kItemNameWidth, kConfigNoName, kConfigNameTooLong},
    {"DealMode", &MessageItem::DealMode, kDealModeWidth, kConfigNoDealMode, kConfigDealModeTooLong},
    {"UpdownloadPath", &MessageItem::UpdownloadPath, kDirWidth, kConfigNoUpdownloadPath,
     kConfigUpdownloadPathTooLong},
    {"ErrDir", &MessageItem::ErrDir, kDirWidth, kConfigNoErrDir, kConfigErrDirTooLong},
    {"BackupDir", &MessageItem::BackupDir, kDirWidth, kConfigNoBackupDir, kConfigBackupDirTooLong},
    {"Note", &MessageItem::Note, kDirWidth, kConfigNoNote, kConfigNoteTooLong},
};

// There is no code for a value too long, since ToInt brings any token into the range of int.
struct IntervalKey {
    const char* name;
    int SystemSettings::*field;
    int missing;
};

const IntervalKey kIntervalKeys[] = {
    {"uLogElapse", &SystemSettings::uLogElapse, kConfigNoLogElapse},
    {"uPutElapse", &SystemSettings::uPutElapse, kConfigNoPutElapse},
    {"uGetElapse", &SystemSettings::uGetElapse, kConfigNoGetElapse},
};

struct TextKey {
    const char* name;
    std::string SystemSettings::*field;
    std::size_t width;
    int missing, tooLong;
};

// Looked up after the intervals.
const TextKey kTextKeys[] = {
    {"SystemName", &SystemSettings::SystemName, kSystemNameWidth, kConfigNoSystemName,
     kConfigSystemNameTooLong},
    {"UpDownMode", &SystemSettings::UpDownMode, kModeWidth, kConfigNoUpDownMode, kConfigUpDownModeTooLong},
    {"ErrMode", &SystemSettings::ErrMode, kModeWidth, kConfigNoErrMode, kConfigErrModeTooLong},
};

constexpr std::string_view kBlanks = " \t\r\n";

std::string KeyOf(const char* name) {
    return std::string(name) + "=";
}

// The first blank-free token at or after `from`: blanks, tabs and line ends before it are skipped.
std::string_view TokenAt(std::string_view text, std::size_t from) {
    // Line ends are skipped like other blanks, so a value may stand on the line after its key.
    std::size_t start = text.find_first_not_of(kBlanks, from);
    if (start == std::string_view::npos) return {};
    std::size_t end = text.find_first_of(kBlanks, start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// A decimal number with an optional sign; reading stops at the first non-digit, no digits give 0, and
// values beyond the 32-bit range stop at its ends.
int ToInt(std::string_view token) {
    // Capping n at INT_MAX + 1 in each round keeps long long from overflowing however many digits
    // follow, and still lets the lowest int through: "-2147483648" comes back as itself,
    // "2147483648" as 2147483647, and "12x" as 12.
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '-' || token[i] == '+')) negative = token[i++] == '-';
    long long n = 0;
    for (; i < token.size() && token[i] >= '0' && token[i] <= '9'; ++i)
        if ((n = n * 10 + (token[i] - '0')) > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1;
    if (negative) return static_cast<int>(-n);
    return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// The text of a block: from the character after the "[" of its opening marker up to its closing
// marker, which must follow the opening one. 0 or the block's code.
int FindBlock(std::string_view text, std::string_view open, std::string_view close, int noOpen, int noClose,
              std::string_view& block) {
    std::size_t start = text.find(open);
    if (start == std::string_view::npos) return noOpen;
    // The search begins behind the opening marker, so a closing marker that stands earlier in the
    // text does not count and noClose is returned.
    std::size_t end = text.find(close, start + open.size());
    if (end == std::string_view::npos) return noClose;
    // The block keeps the rest of its opening marker: "[ITEMS] [A] [/ITEMS]" gives "ITEMS] [A] ".
    // Only the first "[" is left out, so ReadItems meets the entry's tag as its first "[".
    block = text.substr(start + 1, end - start - 1);
    return 0;
}

// Fills the item slots in file order. A fault returns at once, with the entries before it already
// stored and counted.
int ReadItems(std::string_view items, Station& station) {
    SystemSettings& s = station.Settings;
    const char* log = station.LogModuleName.c_str();
    s.ItemCount = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t open = items.find('[', pos);
        if (open == std::string_view::npos) return 0;
        std::size_t close = items.find(']', open + 1);
        // A "[" without a "]" ends the list just as the end of the block does, without an error.
        if (close == std::string_view::npos) return 0;
        std::string tag(items.substr(open + 1, close - open - 1));
        // This has to come before the slot is taken below, as index kMaxItems would lie outside
        // the array.
        if (s.ItemCount == kMaxItems) {
            HVLog(log, "配置文件的项目超过%d项，第%d项[%s]无处存放", kMaxItems, kMaxItems + 1, tag.c_str());
            return kConfigTooManyItems;
        }
        if (tag.size() > kItemTagWidth - 1) {
            HVLog(log, "配置文件第%d项的标记[%s]超过%zu个字符", s.ItemCount + 1, tag.c_str(),
                  kItemTagWidth - 1);
            return kConfigTagTooLong;
        }
        // The slot is filled in place but counted only after its last key, so an entry that fails
        // halfway is left outside ItemCount.
        MessageItem& item = s.Items[s.ItemCount];
        item.ItemTag = tag;
        for (const ItemKey& k : kItemKeys) {
            std::string key = KeyOf(k.name);
            // Every key is searched from the end of the tag, not from the previous key, so the
            // keys of an entry may stand in any order.
            std::size_t at = items.find(key, close);
            if (at == std::string_view::npos) return k.missing;
            std::string_view value = TokenAt(items, at + key.size());
            if (value.size() > k.width - 1) {
                HVLog(log, "配置文件第%d项[%s]的%s值超过%zu个字符", s.ItemCount + 1, tag.c_str(), k.name,
                      k.width - 1);
                return k.tooLong;
            }
            item.*k.field = std::string(value);
        }
        // ItemCount is still this entry's index here; the increment must stay below this line.
        if (tag == kDownloadTag) station.DownloadItemIndex = s.ItemCount;
        ++s.ItemCount;
        // The search for the next tag goes on from this tag's closing bracket, since the key
        // lookups above do not move pos.
        pos = close;
    }
}

// Reads the intervals, then the texts, then the PIN. The order decides which code a file with
// several faults gives.
int ReadSystem(std::string_view sys, Station& station, PinSource pinSource) {
    SystemSettings& s = station.Settings;
    const char* log = station.LogModuleName.c_str();
    for (const IntervalKey& k : kIntervalKeys) {
        std::string key = KeyOf(k.name);
        std::size_t at = sys.find(key);
        if (at == std::string_view::npos) return k.missing;
        s.*k.field = ToInt(TokenAt(sys, at + key.size()));
    }
    for (const TextKey& k : kTextKeys) {
        std::string key = KeyOf(k.name);
        std::size_t at = sys.find(key);
        if (at == std::string_view::npos) return k.missing;
        std::string_view value = TokenAt(sys, at + key.size());
        if (value.size() > k.width - 1) {
            HVLog(log, "配置文件[SYS]块的%s值超过%zu个字符", k.name, k.width - 1);
            return k.tooLong;
        }
        s.*k.field = std::string(value);
    }
    // With None the other settings are complete at this point and IcCodePwd keeps what it held.
    if (pinSource == PinSource::None) return 0;
    std::string pinKey = std::string(kPinSecret) + "=";
    std::size_t at = sys.find(pinKey);
    // A PIN in the file takes precedence, and the secret store is then not opened. WriteConfigFile
    // does not write this key, so the next save drops it from the file.
    if (at != std::string_view::npos) {
        std::string_view pin = TokenAt(sys, at + pinKey.size());
        if (pin.size() > kIcCodePwdWidth - 1) {
            HVLog(log, "配置文件[SYS]块的IcCodePwd值超过%zu个字符", kIcCodePwdWidth - 1);  // never the value
            return kConfigPinTooLong;
        }
        s.IcCodePwd.Assign(pin);
        HVLog(log, "配置文件中有明文IC卡密码，下次保存设置时将移入密码库并从配置文件中删除");
        return 0;
    }
    std::string pin;
    int r = SecretStore::ForHome(station.HomeDir, station.LogModuleName).Get(kPinSecret, pin);
    s.IcCodePwd = std::move(pin);  // the store's copy is wiped on the way in
    // Only a negative result counts as a refusal; any other lets the read succeed with whatever
    // the store put in pin.
    return r < 0 ? kConfigPinStoreRefused : 0;
}

// Why `value` would not read back as itself, or nullptr.
const char* Unwritable(std::string_view value, std::size_t width) {
    // These are the characters TokenAt stops at: a value "data in" would be read back as "data".
    if (value.find_first_of(kBlanks) != std::string_view::npos) return "含有空格、制表符或换行";
    if (value.size() > width - 1) return "过长";
    return nullptr;
}

}  // namespace

std::string ConfigFilePath(const Station& station) {
    return platform::HomeLayout(station.HomeDir).ConfigFile();
}

int ReadConfigFile(Station& station, PinSource pin) {
    const char* log = station.LogModuleName.c_str();
    platform::InputFile file;
    std::string text;
    if (file.Open(ConfigFilePath(station)) != 0 || file.Read(kConfigFileCapacity, text) != 0) {
        HVLog(log, "不能打开配置文件");
        return kConfigCannotOpen;
    }
    file.Close();
    // Read is given the capacity as its limit, so a text that fills it may be only the start of a
    // longer file and is refused rather than parsed in part.
    if (text.size() >= kConfigFileCapacity) {
        HVLog(log, "配置文件达到%zu字节，超出可读范围", kConfigFileCapacity);
        return kConfigFileTooLarge;
    }
    // the file is a text: a NUL ends it, as it ends any C string it was written from
    std::string_view all(text.data(), text.find('\0') == std::string::npos ? text.size() : text.find('\0'));

    std::string_view items, sys;
    // Both blocks are located before either is parsed, so a missing marker is reported before any
    // setting is changed.
    if (int r = FindBlock(all, "[ITEMS]", "[/ITEMS]", kConfigNoItemsStart, kConfigNoItemsEnd, items))
        return r;
    if (int r = FindBlock(all, "[SYS]", "[/SYS]", kConfigNoSysStart, kConfigNoSysEnd, sys)) return r;
    // The size includes the "SYS]" left over from the opening marker, four characters.
    if (sys.size() >= kSysBlockCapacity) {
        HVLog(log, "配置文件[SYS]块达到%zu个字符，超出可读范围", sys.size());
        return kConfigSysBlockTooLong;
    }
    if (int r = ReadItems(items, station)) return r;
    if (int r = ReadSystem(sys, station, pin)) return r;
    // An empty list is reported last, so a fault in the system block takes precedence and the
    // system settings are already filled in.
    return station.Settings.ItemCount == 0 ? kConfigNoItems : 0;
}

int WriteConfigFile(const Station& station, const SystemSettings& s) {
    const char* log = station.LogModuleName.c_str();
    // The count comes from the caller and is held between 0 and kMaxItems, so the loop stays
    // inside the array.
    int count = s.ItemCount < 0 ? 0 : (s.ItemCount > kMaxItems ? kMaxItems : s.ItemCount);
    std::string out = "[ITEMS]\r\n";
    for (int i = 0; i < count; ++i) {
        const MessageItem& item = s.Items[i];
        // Blanks are allowed in a tag, unlike in a value, because the brackets mark where it ends;
        // a bracket inside it would end it early.
        if (item.ItemTag.size() > kItemTagWidth - 1 ||
            item.ItemTag.find_first_of("[]\r\n") != std::string::npos) {
            HVLog(log, "第%d项的标记[%s]不能保存", i + 1, item.ItemTag.c_str());
            return kConfigValueNotWritable;
        }
        out += "[" + item.ItemTag + "]\r\n";
        for (const ItemKey& k : kItemKeys) {
            const std::string& value = item.*k.field;
            // Returning here leaves the old file untouched, as nothing goes to disk until the
            // whole text is built.
            if (const char* why = Unwritable(value, k.width)) {
                HVLog(log, "第%d项[%s]的%s值%s，不能保存", i + 1, item.ItemTag.c_str(), k.name, why);
                return kConfigValueNotWritable;
            }
            out += KeyOf(k.name) + value + "\r\n";
        }
    }
    out += "[/ITEMS]\r\n[SYS]\r\n";
    // Intervals need no check: any int written as decimal digits is read back by ToInt unchanged.
    for (const IntervalKey& k : kIntervalKeys) out += KeyOf(k.name) + std::to_string(s.*k.field) + "\r\n";
    for (const TextKey& k : kTextKeys) {
        const std::string& value = s.*k.field;
        if (const char* why = Unwritable(value, k.width)) {
            HVLog(log, "系统设置的%s值%s，不能保存", k.name, why);
            return kConfigValueNotWritable;
        }
        out += KeyOf(k.name) + value + "\r\n";
    }
    out += "[/SYS]\r\n";
    // A failed write returns before the secret store is opened, so the stored PIN stays as it was.
    if (platform::WriteFileAtomically(ConfigFilePath(station), out) != 0) {
        HVLog(log, "写配置文件失败");
        return kConfigCannotWrite;
    }
    SecretStore store = SecretStore::ForHome(station.HomeDir, station.LogModuleName);
    // The file has already been replaced at this point. When Put fails, the new settings stand and
    // kConfigPinNotStored tells the caller that only the PIN is outstanding.
    int r = store.Put(kPinSecret, s.IcCodePwd.View());
    if (r == kSecretInvalid) HVLog(log, "IC卡密码含有换行，不能保存");
    return r == 0 ? 0 : kConfigPinNotStored;
}

}  // namespace settings
