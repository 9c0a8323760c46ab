/*
 * Exercises the replacement of <%NAME> placeholders through a lookup function, and the conversion
 * between LF and CR LF text. The table covers malformed and overlong placeholders too, which must
 * be copied as they stand.
 */
#include "zezodeve/Template.h"

#include <gtest/gtest.h>

using namespace zezodeve;

namespace {

// An empty value and an unknown name are different answers, yet both leave nothing in the output.
std::optional<std::string> Lookup(std::string_view name) {
    if (name == "QMGR") return "Host05";
    if (name == "EMPTY") return "";
    return std::nullopt;
}

}  // namespace

TEST(ExpandTemplate, ReplacesKnownNamesAndDropsUnknownOnes) {
    // Boundary pair: the longest name is still looked up and dropped as unknown, while one letter
    // more makes it ordinary text.
    const std::string longName(kMaxPlaceholderName, 'N');
    const std::string tooLong(kMaxPlaceholderName + 1, 'N');
    struct Case {
        std::string in, out;
    } cases[] = {
        {"QM<%QMGR>", "QMHost05"},
        {"<%QMGR><%QMGR>", "Host05Host05"},
        {"a<%qmgr>b", "ab"},  // names match with case
        {"a<%EMPTY>b", "ab"},
        {"a<%>b", "ab"},
        {"no placeholders\nat all\n", "no placeholders\nat all\n"},
        {"1 < 2 and <QMGR> stay", "1 < 2 and <QMGR> stay"},
        {"<<%QMGR>", "<Host05"},
        {"<%QMGR", "<%QMGR"},  // no closing ">": copied, nothing read beyond the text
        {"x<%", "x<%"},
        {"<%" + longName + ">", ""},
        {"<%" + tooLong + ">", "<%" + tooLong + ">"},
        {std::string("before<%QMGR>\0after<%QMGR>", 26), "beforeHost05"},  // the text ends at NUL
    };
    for (const auto& c : cases) EXPECT_EQ(ExpandTemplate(c.in, Lookup), c.out) << c.in;
}

TEST(TextMode, WritesCrLfAndReadsItBack) {
    EXPECT_EQ(ToTextMode("a\nb\n\n"), "a\r\nb\r\n\r\n");
    // Only a CR directly before LF is removed; the lone CR between c and d stays.
    EXPECT_EQ(FromTextMode("a\r\nb\nc\rd\r\n"), "a\nb\nc\rd\n");
    EXPECT_EQ(FromTextMode(ToTextMode("x\n\ny")), "x\n\ny");
}
