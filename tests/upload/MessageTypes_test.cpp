/*
 * Checks the table of message types: looking one up by file path or by key, and the line check
 * each entry carries.
 */
#include "upload/MessageTypes.h"

#include <gtest/gtest.h>

#include "SampleLines.h"

namespace {

// The extension of the last path component decides: "dir.ent/B.MFT" is a manifest, while
// "dir.mft/x" and "x.mft.bak" have no type.
TEST(MessageTypes, AreFoundByExtensionWithoutCase) {
    struct {
        const char* path;
        const char* code;  // nullptr: no type
    } cases[] = {
        {"a.mft", "MFT101"},     {"dir.ent/B.MFT", "MFT101"}, {"x.Ent", "ENT101"}, {"x.TRN", "TRN101"},
        {"/up/x.cop", "COP101"}, {"x.mft.bak", nullptr},      {"mft", nullptr},    {"dir.mft/x", nullptr},
    };
    for (const auto& c : cases) {
        const upload::MessageType* t = upload::MessageTypeOfFile(c.path);
        if (c.code == nullptr) {
            EXPECT_EQ(t, nullptr) << c.path;
        } else {
            // ASSERT, not EXPECT, as the next line reads through the pointer.
            ASSERT_NE(t, nullptr) << c.path;
            EXPECT_EQ(t->code, c.code) << c.path;
        }
    }
    EXPECT_EQ(upload::FindMessageType("TRN")->mask, "*.trn");
    EXPECT_EQ(upload::FindMessageType("txt"), nullptr);
}

// Tries a good line of each kind against the check of every type. It must pass for its own key and
// fail for the others, so a check wired to the wrong entry shows up.
TEST(MessageTypes, EachTypeChecksItsOwnLines) {
    upload::CheckContext ctx{"station", false};
    const std::pair<const char*, std::string> lines[] = {{"mft", sample::MftLine(1)},
                                                         {"ent", sample::EntLine(true, 1)},
                                                         {"trn", sample::TrnLine(1)},
                                                         {"cop", sample::CopLine(1)}};
    for (const auto& [key, line] : lines) {
        for (const upload::MessageType& t : upload::MessageTypes()) {
            std::string err;
            EXPECT_EQ(t.check(ctx, line, err) == 0, t.key == key) << key << " line checked as " << t.key;
        }
    }
}

}  // namespace
