#pragma once
// MQ object names as the stand-in checks and compares them.
#include <cstddef>
#include <string>
#include <string_view>

namespace mqstandin {

inline constexpr std::size_t kQueueManagerNameMax = 48;
inline constexpr std::size_t kQueueNameMax = 48;
inline constexpr std::size_t kChannelNameMax = 20;

// True for 1..maxLength characters out of A-Z a-z 0-9 . / _ % (MQ's characters for object names).
bool IsValidObjectName(std::string_view name, std::size_t maxLength);

// MQ's generic names: "*" matches all, "ABC*" every name starting with ABC, anything else itself.
bool MatchesGeneric(std::string_view generic, std::string_view name);

// The text of a fixed-width MQ character field: up to the first NUL, trailing blanks removed.
std::string FieldText(const char* field, std::size_t width);

// The data directory: $MQSTANDIN_DATA, else $XDG_DATA_HOME/mqstandin, else
// $HOME/.local/share/mqstandin, else /tmp/mqstandin-<uid>. Read anew at every call.
std::string DataDirectory();

}  // namespace mqstandin
