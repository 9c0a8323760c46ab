#pragma once
// Loading the whole settings as the console does at start-up and after the settings dialog.
#include <string>

#include "platform/OperatorPrompt.h"
#include "settings/SystemSettings.h"

namespace settings {

inline constexpr int kLoadFailed = -3;

// Reads config.ini of station.HomeDir (the home the program was given at start) (ReadConfigFile), makes
// SystemName the log module name and reads SENDID from port.ini. station.Settings is filled as it stands:
// clear it first
// (`station.Settings = {}`). Returns 0, or kLoadFailed when config.ini cannot be read (the code is
// logged under the old log module name), port.ini is missing ("找不到port.ini文件!" is shown) or another
// settings file is too large to be read (OversizedSettingsFile's text shown and logged); the settings
// and the log module name are then already loaded. `configCode`, when given, receives ReadConfigFile's
// own result.
int LoadSettings(Station& station, platform::OperatorPrompt& prompt, int* configCode = nullptr);

// The first of the settings files read as profiles (VOZUririv.ini, card.ini, upload.ini, trace.ini,
// the registry file, the transport's zez2a.ini) that is larger than platform::kMaxProfileBytes, as a
// text naming it and its size; empty when none is.
std::string OversizedSettingsFile(const Station& station);

}  // namespace settings
