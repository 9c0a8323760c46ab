/*
 * Compares the whole mode text, so "01" or an empty text gives nullopt.
 */
#include "console/RunMode.h"

namespace console {

std::optional<RunPlan> RunPlanOf(std::string_view upDownMode) {
    if (upDownMode == "0") return RunPlan{true, true};
    if (upDownMode == "1") return RunPlan{true, false};
    if (upDownMode == "2") return RunPlan{false, true};
    return std::nullopt;
}

}  // namespace console
