/*
 * Holds the compiled header layout to its written description: the "Message header" table in
 * doc/formats.md is parsed into rows and compared with kHeadLayout index by index, so a field
 * changed on one side alone fails. A second test pins the block data by literal numbers that do
 * not come from the document.
 */
#include "message/HeadLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct DocRow {
    std::size_t offset, length;
    std::string content;
};

// The rows of the table under "## Message header" in doc/formats.md: | offset | length | content |.
std::vector<DocRow> DocumentedLayout() {
    // If the path does not open, no line is read and no rows come back; the row count check in the
    // first test then reports it.
    std::ifstream in(std::string(STATION_SOURCE_DIR) + "/doc/formats.md");
    std::vector<DocRow> rows;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (line.starts_with("## ")) inSection = line == "## Message header";
        if (!inSection || !line.starts_with("| ") || line.starts_with("| Offset")) continue;
        std::stringstream cells(line.substr(2));
        std::string offset, length, content;
        std::getline(cells, offset, '|');
        std::getline(cells, length, '|');
        std::getline(cells, content, '|');
        // A separator row written as "| --- |" passes the filter above and is dropped here, since
        // '-' is neither digit nor blank. For " 322 " std::stoul skips the leading blank and stops
        // at the trailing one.
        if (offset.find_first_not_of("0123456789 ") != std::string::npos) continue;
        rows.push_back({std::stoul(offset), std::stoul(length), content.substr(1)});
    }
    return rows;
}

TEST(HeadLayout, IsTheTableOfTheFormatsDocumentFieldForField) {
    std::vector<DocRow> doc = DocumentedLayout();
    ASSERT_EQ(doc.size(), std::size(message::kHeadLayout)) << "rows of doc/formats.md \"Message header\"";
    for (std::size_t i = 0; i < doc.size(); ++i) {
        const message::HeadFieldDef& d = message::kHeadLayout[i];
        SCOPED_TRACE(std::string(d.name));
        EXPECT_EQ(d.offset, doc[i].offset);
        EXPECT_EQ(d.length, doc[i].length);
        // a field of fixed content is documented by it
        if (!d.fixed.empty()) {
            EXPECT_TRUE(doc[i].content.starts_with("`" + std::string(d.fixed) + "`")) << doc[i].content;
        }
    }
}

TEST(HeadLayout, TheSignedPartAndTheBlockDataStartWhereTheBlockAndItsTypeDo) {
    EXPECT_EQ(message::kSignedFrom, 322u);
    EXPECT_EQ(message::kBlockDataFrom, 345u);
    EXPECT_EQ(message::kBlockDataLength, 57u);
    // Offsets count from the start of the block, and the fields leave no gap: 6 + 18 + 18 + 12 + 3
    // = 57, which is kBlockDataLength.
    struct {
        message::HeadField field;
        std::size_t offset, length;
    } block[] = {
        {message::HeadField::MessageType, 0, 6}, {message::HeadField::SenderId, 6, 18},
        {message::HeadField::Spare, 24, 18},     {message::HeadField::Time, 42, 12},
        {message::HeadField::Trailer, 54, 3},
    };
    for (const auto& b : block) {
        EXPECT_EQ(message::BlockSpan(b.field).offset, b.offset);
        EXPECT_EQ(message::BlockSpan(b.field).length, b.length);
    }
}

}  // namespace
