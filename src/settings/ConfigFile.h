#pragma once
// config/config.ini under the station's home: the message directories and the run settings in the
// station's own bracketed format,
//   [ITEMS]  [tag] Name= DealMode= UpdownloadPath= ErrDir= BackupDir= Note= ... [/ITEMS]
//   [SYS]    uLogElapse= uPutElapse= uGetElapse= SystemName= UpDownMode= ErrMode= [/SYS]
// Blocks are found anywhere in the text, keys by plain search from the entry's tag onwards, and a
// value is the one blank-free token after its key. The card PIN is not kept here (SecretStore).
#include <string>

#include "settings/SystemSettings.h"

namespace settings {

// Results of ReadConfigFile. Each cause has its own code; a value too long for its field is one below
// the code of its missing key.
inline constexpr int kConfigCannotOpen = -1000;
inline constexpr int kConfigNoItemsStart = -1001;  // no "[ITEMS]"
inline constexpr int kConfigNoItemsEnd = -1002;    // no "[/ITEMS]" after it
inline constexpr int kConfigNoSysStart = -1003;    // no "[SYS]"
inline constexpr int kConfigNoSysEnd = -1004;      // no "[/SYS]" after it
inline constexpr int kConfigNoName = -1005;
inline constexpr int kConfigNameTooLong = -1006;
inline constexpr int kConfigNoDealMode = -1007;
inline constexpr int kConfigDealModeTooLong = -1008;
inline constexpr int kConfigNoUpdownloadPath = -1009;
inline constexpr int kConfigUpdownloadPathTooLong = -1010;
inline constexpr int kConfigNoErrDir = -1011;
inline constexpr int kConfigErrDirTooLong = -1012;
inline constexpr int kConfigNoBackupDir = -1013;
inline constexpr int kConfigBackupDirTooLong = -1014;
inline constexpr int kConfigNoNote = -1015;
inline constexpr int kConfigNoteTooLong = -1016;
inline constexpr int kConfigNoLogElapse = -1017;
inline constexpr int kConfigTagTooLong = -1018;  // an entry's tag of more than 15 characters
inline constexpr int kConfigNoPutElapse = -1019;
inline constexpr int kConfigTooManyItems = -1020;  // a fifth entry in the items block
inline constexpr int kConfigNoGetElapse = -1021;
inline constexpr int kConfigPinTooLong = -1022;  // an IcCodePwd= of more than 20 characters
inline constexpr int kConfigNoSystemName = -1023;
inline constexpr int kConfigSystemNameTooLong = -1024;
inline constexpr int kConfigNoUpDownMode = -1025;
inline constexpr int kConfigUpDownModeTooLong = -1026;
inline constexpr int kConfigNoErrMode = -1027;
inline constexpr int kConfigErrModeTooLong = -1028;
inline constexpr int kConfigSysBlockTooLong = -1029;  // a system block of 1,024 characters or more
inline constexpr int kConfigFileTooLarge = -1030;     // a file of 131,072 bytes or more
inline constexpr int kConfigNoItems = -1031;          // the items block holds no entry
inline constexpr int kConfigPinStoreRefused = -1036;  // no IcCodePwd= and the secret store is refused
// Results of WriteConfigFile.
inline constexpr int kConfigCannotWrite = -1032;
inline constexpr int kConfigPinNotStored = -1035;      // config.ini written, the PIN not stored
inline constexpr int kConfigValueNotWritable = -1037;  // a value that would not read back; nothing written

inline constexpr std::size_t kConfigFileCapacity = 131072;
inline constexpr std::size_t kSysBlockCapacity = 1024;

// HomeDir + "/config/config.ini".
std::string ConfigFilePath(const Station& station);

// Reads config.ini into station.Settings (cleared by the caller) and sets DownloadItemIndex when an
// entry is tagged "DWONDIR" (the last one wins; none leaves it as it was). The PIN comes from an
// IcCodePwd= line of an older file, else from the secret store. Returns 0 or one of the codes above;
// the codes of faults the file itself holds beyond a missing key or block are logged with the key or
// entry at fault. A failed read leaves the fields read before the fault in place. With
// PinSource::None the PIN is not looked for (the secret store is not opened; a reader of the settings
// who needs no PIN, such as a monitor of the station's group, cannot read it anyway).
enum class PinSource { SecretStore, None };
int ReadConfigFile(Station& station, PinSource pin = PinSource::SecretStore);

// Writes `settings` (the first ItemCount items and the run settings) to config.ini of the station's
// home, replacing the file atomically, then puts the PIN into the secret store. Returns 0,
// kConfigValueNotWritable when a value holds a blank, tab or line end or is longer than its field (it
// would read back as another value; the entry and key are logged and the old file stays),
// kConfigCannotWrite (logged "写配置文件失败", the old file stays), or kConfigPinNotStored.
int WriteConfigFile(const Station& station, const SystemSettings& settings);

}  // namespace settings
