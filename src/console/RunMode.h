#pragma once
// Automatic running ("自动运行") as the console and stationctl run both do it: which passes UpDownMode
// asks for, and the status texts shown around each pass, so the two say the same in the same words.
#include <optional>
#include <string_view>

namespace console {

struct RunPlan {
    bool sends = false;
    bool receives = false;
};

// The passes of an UpDownMode: "0" both, "1" sending only, "2" receiving only. Nothing for any other
// value, which the caller reports as "参数设置错误".
std::optional<RunPlan> RunPlanOf(std::string_view upDownMode);

// The status texts, in the order they are shown.
inline constexpr const char* kRunStartedText = "系统开始运行,正在等待 ... ";
inline constexpr const char* kSendingText = "正在发送...";
inline constexpr const char* kSentText = "发送完毕，正在等待...";
inline constexpr const char* kReceivingText = "正在接收...";
inline constexpr const char* kReceivedText = "接收完毕，正在等待...";
inline constexpr const char* kWaitingText = "正在等待 ... ";
inline constexpr const char* kRunStoppedText = "系统已经停止，准备就绪...";
inline constexpr const char* kBadModeText = "参数设置错误";

}  // namespace console
