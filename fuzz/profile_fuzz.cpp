// The profile reader over any ini file: section names, whole sections, single values cut to a small
// buffer and numbers; then one value written into the file, which must read back as written and
// leave every other section as it was.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "FuzzHome.h"
#include "platform/Profile.h"

namespace {

constexpr std::size_t kSectionsLooked = 16;
constexpr std::size_t kKeysLooked = 16;
constexpr std::string_view kSection = "FuzzSection";
constexpr std::string_view kKey = "FuzzKey";
constexpr std::string_view kValue = "written value";

[[noreturn]] void Fault(const char* what) {
    std::fprintf(stderr, "profile: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzHome home;
    const std::string path = home.File("fuzz.ini");
    home.Write("fuzz.ini", fuzz::AsText(data, size));

    std::vector<std::string> names = platform::GetProfileSectionNames(path);
    if (names.size() > kSectionsLooked) names.resize(kSectionsLooked);
    std::vector<std::vector<std::pair<std::string, std::string>>> before;
    for (const std::string& name : names) {
        auto entries = platform::GetProfileSection(path, name);
        auto raw = platform::GetProfileSectionRaw(path, name);
        if (raw.size() != entries.size()) Fault("quoted and unquoted sections differ in length");
        for (std::size_t i = 0; i < entries.size() && i < kKeysLooked; ++i) {
            std::string cut = platform::GetProfileString(path, name, entries[i].first, "default", 8);
            if (cut.size() > 7) Fault("value longer than its buffer");
            platform::GetProfileInt(path, name, entries[i].first, -7);
        }
        before.push_back(std::move(entries));
    }

    if (platform::WriteProfileString(path, kSection, kKey, kValue) != 0) Fault("cannot write");
    if (platform::GetProfileString(path, kSection, kKey, "missing") != kValue)
        Fault("the value written does not read back");
    for (std::size_t i = 0; i < names.size(); ++i)
        if (!platform::EqualsNoCase(platform::TrimBlanks(names[i]), kSection) &&
            platform::GetProfileSection(path, names[i]) != before[i])
            Fault("writing one value changed another section");
    return 0;
}
