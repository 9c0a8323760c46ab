/*
 * Keeps the sender ID in a small file of its own. Saving pads the entry to full width before
 * storing it, while reading takes the bytes as they are and does not pad.
 */
#include "settings/PortFile.h"

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/InputFile.h"

namespace settings {

std::string PortFilePath(std::string_view homeDir) {
    return platform::HomeLayout(homeDir).PortFile();
}

int ReadPortFile(std::string_view homeDir, std::string& sendId) {
    sendId.clear();
    platform::InputFile file;
    if (file.Open(PortFilePath(homeDir)) != 0 || file.Read(kSenderIdLength, sendId) != 0)
        return kPortFileMissing;
    sendId.resize(sendId.find('\0') == std::string::npos ? sendId.size() : sendId.find('\0'));
    return 0;
}

std::string PadSenderId(std::string_view entry) {
    // Cut before trimming, so blanks beyond the limit do not count. "AB12 " becomes fourteen zeros
    // and AB12; a blank entry becomes eighteen zeros.
    entry = entry.substr(0, kSenderIdLength);
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.remove_suffix(1);
    return std::string(kSenderIdLength - entry.size(), '0') + std::string(entry);
}

int SaveSenderId(Station& station, std::string_view entry, platform::OperatorPrompt& prompt) {
    // Set before the write, so the new ID stays in use for this run even when saving fails.
    station.SENDID = PadSenderId(entry);
    if (platform::WriteFileAtomically(PortFilePath(station.HomeDir), station.SENDID) != 0) {
        prompt.Notify("保存SENDID信息时打开文件出错!", "", platform::PromptIcon::Error);
        HVLog(station.LogModuleName.c_str(), "保存SENDID信息失败");
        return kPortFileNotWritten;
    }
    return 0;
}

}  // namespace settings
