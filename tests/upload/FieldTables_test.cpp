/*
 * Compares the upload field tables with the layouts written in doc/formats.md, so code and
 * document can't drift apart unnoticed. For an entry of kTables, DocRows cuts the documented rows
 * out of the markdown, and the test renders the table's fields in that same text form, with a
 * running offset. Both lists and the total width must then agree. A second test pins some widths
 * and offsets by number.
 */
#include "upload/FieldTables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"

namespace {

using upload::FieldTable;

struct Named {
    const char* name;
    FieldTable table;
    int width;
};

// The last number is the full record width in bytes, kept apart from the document so that a
// mistake made in both places still shows.
const Named kTables[] = {
    {"mftHeadFields", upload::mftHeadFields, 177}, {"mftListFields", upload::mftListFields, 182},
    {"entHeadFields", upload::entHeadFields, 658}, {"entListFields", upload::entListFields, 259},
    {"trnHeadFields", upload::trnHeadFields, 93},  {"trnListFields", upload::trnListFields, 64},
    {"copFields", upload::copFields, 41},
};

std::string KindWord(int kind) {
    switch (kind) {
        case upload::FIELD_TEXT:
            return "text";
        case upload::FIELD_NUMBER:
            return "number";
        case upload::FIELD_DATETIME:
            return "date-time";
        default:
            return "?";
    }
}

// The rows of the table under the heading that names `name` in doc/formats.md, as the doc writes
// them: "seq|name|kind|length|decimals|required|offset|width".
std::vector<std::string> DocRows(const std::string& doc, const std::string& name) {
    std::vector<std::string> rows;
    // The closing backtick belongs to the search, so a name that merely begins with `name` doesn't
    // match. With no such heading the result is empty and the comparison fails.
    std::size_t at = doc.find("#### `" + name + "`");
    if (at == std::string::npos) return rows;
    std::istringstream in(doc.substr(at));
    std::string line;
    std::getline(in, line);
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '|') {
            // Text between the heading and the table is passed over; after the table has begun,
            // the first line without a leading bar ends it.
            if (inTable) break;
            continue;
        }
        inTable = true;
        std::string row;
        std::istringstream cells(line.substr(1));
        std::string cell;
        while (std::getline(cells, cell, '|')) {
            std::size_t b = cell.find_first_not_of(" `"), e = cell.find_last_not_of(" `");
            // A blank cell is dropped, not kept as an empty column, so "| 1 | | text |" becomes
            // "1|text".
            if (b == std::string::npos) continue;
            row += (row.empty() ? "" : "|") + cell.substr(b, e - b + 1);
        }
        // The column titles and the dashes under them don't start with a digit, which keeps them
        // out.
        if (!row.empty() && std::isdigit(static_cast<unsigned char>(row[0]))) rows.push_back(row);
    }
    return rows;
}

TEST(FieldTables, FollowTheDocumentedLayouts) {
    std::string doc;
    ASSERT_EQ(platform::ReadWholeFile(STATION_SOURCE_DIR "/doc/formats.md", doc), 0);
    for (const Named& t : kTables) {
        std::vector<std::string> expected = DocRows(doc, t.name);
        std::vector<std::string> actual;
        int offset = 0;
        for (const upload::FieldDef& f : t.table) {
            actual.push_back(std::to_string(f.seq) + "|" + std::string(f.name) + "|" + KindWord(f.kind) +
                             "|" + std::to_string(f.length) + "|" + std::to_string(f.decimals) + "|" +
                             (f.required ? "yes" : "no") + "|" + std::to_string(offset) + "|" +
                             std::to_string(upload::FieldWidth(f)));
            // Added after the row is written, so a field shows the sum of the widths before it and
            // the first one shows 0.
            offset += upload::FieldWidth(f);
        }
        EXPECT_EQ(actual, expected) << t.name;
        EXPECT_EQ(offset, t.width) << t.name;
    }
}

TEST(FieldTables, NumbersWithDecimalsTakeTheirPoint) {
    EXPECT_EQ(upload::FieldWidth(upload::mftHeadFields[6]), 19);  // T_GROSS_WT
    EXPECT_EQ(upload::FieldWidth(upload::mftHeadFields[7]), 18);  // T_PACK_NO, no decimals
    EXPECT_EQ(upload::RecordWidth(FieldTable(upload::entHeadFields).first(upload::kEntShortHeadFieldCount)),
              448);
    EXPECT_EQ(upload::entHeadFields[upload::kEntShortHeadFieldCount - 1].name, "NOTES");
    // DECL_NAME starts 10 bytes after the 448 of the short head.
    EXPECT_EQ(upload::FieldOffset(upload::entHeadFields, "DECL_NAME"), 458);
    EXPECT_EQ(upload::FieldOffset(upload::copFields, "VOYAGE_NO"), -1);
}

}  // namespace
