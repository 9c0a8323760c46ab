// The registry file that stands in for Windows' registry, as a damaged or hand-edited file: every key
// it lists, their values read as strings and numbers, subkeys; then one value of each kind written,
// which must read back and leave a value read before as it was.
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "platform/Profile.h"
#include "platform/Registry.h"

namespace {

constexpr const char* kName = "registry_file";
constexpr std::size_t kLooked = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzHome home;
    home.Write("registry.ini", fuzz::AsText(data, size));
    platform::Registry registry(home.File("registry.ini"));

    std::vector<std::string> keys = platform::GetProfileSectionNames(registry.File());
    if (keys.size() > kLooked) keys.resize(kLooked);
    std::string someKey, someName;
    std::optional<std::string> someValue;
    for (const std::string& key : keys) {
        registry.KeyExists(key);
        registry.SubKeys(key);
        auto entries = platform::GetProfileSection(registry.File(), key);
        for (std::size_t i = 0; i < entries.size() && i < kLooked; ++i) {
            auto text = registry.GetString(key, entries[i].first);
            auto number = registry.GetDword(key, entries[i].first);
            if (text && number) fuzz::Broken(kName, "a value is both a string and a number");
            if (text && someKey.empty()) {
                someKey = key;
                someName = entries[i].first;
                someValue = text;
            }
        }
    }
    registry.SubKeys("SOFTWARE");

    const std::string key = "SOFTWARE\\Fuzz\\Written";
    if (registry.SetString(key, "Text", "a \"quoted\" value") == 0 &&
        registry.GetString(key, "Text") != std::optional<std::string>("a \"quoted\" value"))
        fuzz::Broken(kName, "a string written does not read back");
    if (registry.SetDword(key, "Number", 0xfedcba98u) == 0 &&
        registry.GetDword(key, "Number") != std::optional<std::uint32_t>(0xfedcba98u))
        fuzz::Broken(kName, "a number written does not read back");
    if (!someKey.empty() && !platform::EqualsNoCase(platform::TrimBlanks(someKey), key) &&
        registry.GetString(someKey, someName) != someValue)
        fuzz::Broken(kName, "writing one key changed another");
    return 0;
}
