#pragma once
// One call for tests and the demo: a started queue manager with the objects an MQSC text defines.
#include <string>
#include <string_view>

namespace mqstandin {

// Result of CreateStartedQueueManager when an MQSC command failed (the transcript says which).
inline constexpr int kAdminMqscFailed = 100;

// Creates queue manager `name` in `dataDir` (first ending and deleting one of that name left there),
// starts it with its command server and carries out `mqsc` as runmqsc would, its answers going to
// `transcript` when given. Returns 0, the StoreResult of the step that failed, or kAdminMqscFailed.
int CreateStartedQueueManager(const std::string& dataDir, std::string_view name, std::string_view mqsc,
                              std::string* transcript = nullptr);

}  // namespace mqstandin
