// ExpandTemplate over any template, with a lookup that knows a few names (one of them expanding to
// a placeholder itself, which must stay as text), and the text-mode conversions of the generated
// files, which must give back what they were given.
#include <cstdlib>
#include <optional>
#include <string>

#include "FuzzHome.h"
#include "zezodeve/Template.h"

namespace {

std::optional<std::string> Lookup(std::string_view name) {
    if (name == "QMGR") return "1234";
    if (name == "EMPTY") return "";
    if (name == "SELF") return "<%SELF>";
    if (name == "LONG") return std::string(300, 'L');
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::RequireGbkLiterals();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::AsText(data, size);
    std::string out = zezodeve::ExpandTemplate(text, Lookup);
    // each placeholder is at least three bytes and gives at most 300
    if (out.size() > text.size() * 100) std::abort();
    if (zezodeve::FromTextMode(zezodeve::ToTextMode(out)) != out) std::abort();
    return 0;
}
