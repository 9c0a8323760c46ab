#pragma once
// config/port.ini of the home: exactly the 18 characters of the sender ID that
// goes into every outgoing message header, with no line end.
#include <string>
#include <string_view>

#include "platform/OperatorPrompt.h"
#include "settings/SystemSettings.h"

namespace settings {

inline constexpr int kPortFileMissing = -1;     // ReadPortFile: the file cannot be opened
inline constexpr int kPortFileNotWritten = -2;  // SaveSenderId: the file cannot be written

// "config/port.ini" below `homeDir` (HomeDir of the settings).
std::string PortFilePath(std::string_view homeDir);

// Reads the first 18 bytes of the port.ini of `homeDir` into `sendId` (a shorter file gives a shorter value;
// a NUL ends it). Returns 0 or kPortFileMissing.
int ReadPortFile(std::string_view homeDir, std::string& sendId);

// The operator's entry as it is stored: its first 18 characters, trailing blanks removed, right-aligned
// in 18 characters padded on the left with '0'.
std::string PadSenderId(std::string_view entry);

// The settings dialog's save of the sender ID: stores PadSenderId(entry) in station.SENDID and writes
// it as the whole of the port.ini of station.HomeDir, replacing the file. When that fails it shows
// "保存SENDID信息时打开文件出错!" and logs "保存SENDID信息失败". Returns 0 or kPortFileNotWritten.
int SaveSenderId(Station& station, std::string_view entry, platform::OperatorPrompt& prompt);

}  // namespace settings
