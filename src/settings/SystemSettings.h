#pragma once
// The settings record every pass runs on, and the values loaded beside it, held together in one
// Station object that the console, the passes and stationctl hand around. A pass takes a copy of
// `Settings` when it starts, so a reload never changes a pass that is running.
//
// The fields are strings; the capacities below are the widths of the fixed record the files were made
// for (terminator included). The readers refuse a value that would not fit rather than cut it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "log/LogContext.h"
#include "platform/Clock.h"
#include "platform/Secret.h"

namespace settings {

inline constexpr std::size_t kItemTagWidth = 16;
inline constexpr std::size_t kItemNameWidth = 31;
inline constexpr std::size_t kDealModeWidth = 2;
inline constexpr std::size_t kDirWidth = 257;  // UpdownloadPath, ErrDir, BackupDir, Note
inline constexpr std::size_t kSystemNameWidth = 11;
inline constexpr std::size_t kModeWidth = 2;  // UpDownMode, ErrMode
inline constexpr std::size_t kIcCodePwdWidth = 21;
inline constexpr std::size_t kSenderIdLength = 18;
inline constexpr int kMaxItems = 4;

inline constexpr const char* kUploadTag = "UPDIR";
inline constexpr const char* kDownloadTag = "DWONDIR";  // spelled so in every config.ini

// One configured message directory, one entry of the items block of config.ini.
struct MessageItem {
    std::string ItemTag;         // kUploadTag, kDownloadTag, or anything else (no role in the passes)
    std::string Name;            // "上载目录", "下载目录"
    std::string DealMode;        // "0" send, "1" receive; shown and stored only
    std::string UpdownloadPath;  // directories are plain prefixes ending with the separator
    std::string ErrDir;
    std::string BackupDir;
    std::string Note;

    bool operator==(const MessageItem&) const = default;
};

struct SystemSettings {
    std::array<MessageItem, kMaxItems> Items;
    int ItemCount = 0;
    int uLogElapse = 0;  // milliseconds
    int uPutElapse = 0;
    int uGetElapse = 0;
    std::string SystemName;  // the log module name, e.g. "MFT"
    std::string UpDownMode;  // "0" send and receive, "1" send only, "2" receive only
    std::string ErrMode;     // "0" move a failed file to ErrDir, "1" leave it for the next pass
    // the card PIN; kept in the secret store, never in config.ini or a log; one buffer that copies of
    // the settings share and that is wiped when the last goes
    platform::Secret IcCodePwd;

    bool operator==(const SystemSettings&) const = default;
};

// The batch of a pass: what one commit on the queue covers, and the most a crash backs out.
inline constexpr int kDefaultBatchSize = 100;
inline constexpr int kMaxBatchSize = 10000;

struct Station {
    SystemSettings Settings;
    std::string SENDID;         // the first 18 bytes of config/port.ini
    std::string LogModuleName;  // SystemName of the last successful load; empty before it
    std::string HomeDir;    // the home, set once at start (platform::HomeLayout::Dir), no trailing separator
    std::string ModuleDir;  // the program's directory (or $STATION_MODULE_DIR), with its separator
    int DownloadItemIndex = 0;  // index of the item tagged kDownloadTag
    std::string IniDestDir;     // from VOZUririv.ini [Dir]
    std::string MQHostDir;
    std::string HarvoDir;
    std::string HarvoWorkDir;
    // Messages one unit of work on the queue covers in a send or receive pass (one commit and one
    // disk flush per batch), from VOZUririv.ini [Pass] BatchSize.
    int BatchSize = kDefaultBatchSize;
    // Bytes the quarantine and the log directory may hold before the receive pass stops taking
    // messages, from VOZUririv.ini [Limits] (SpaceLimits.h); 0: no limit.
    std::uint64_t QuarantineLimit = 1024ull << 20;
    std::uint64_t LogLimit = 1024ull << 20;
};

// The day log and record file of the station's log module under its home.
logs::LogContext LogContextOf(const Station& station, const platform::Clock& clock);

}  // namespace settings
