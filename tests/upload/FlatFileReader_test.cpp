#include "upload/FlatFileReader.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/InputFile.h"
#include "support/TempHome.h"
#include "upload/FlatLines.h"
#include "upload/SentJournal.h"

namespace {

struct Read {
    std::vector<std::string> lines;
    upload::FlatFileReader::Got last;
};

// Every line of `content` as the reader gives them, each accepted as sent. With `peek`, the reader is
// asked at every line for the `peek` lines after it first, as a pass signing ahead asks, which must
// change nothing of what it gives.
Read ReadAll(const std::string& content, std::size_t maxText, std::uint64_t limit = UINT64_MAX,
             std::size_t peek = 0) {
    testing_support::TempHome home;
    home.Write("f.mft", content);
    platform::InputFile file;
    platform::FileKind kind;
    EXPECT_EQ(file.OpenRegular(home.File("f.mft"), kind), 0);
    upload::FlatFileReader reader(file, std::min<std::uint64_t>(limit, content.size()), maxText);
    Read r;
    std::string_view text;
    std::vector<std::string> peeked;  // what Peek said the line at each number would be
    while ((r.last = reader.Next(text)) == upload::FlatFileReader::Got::Line) {
        const std::string line(text);
        const int number = reader.LineNumber();
        for (std::size_t k = 0; k < peek; ++k) {
            std::string_view ahead;
            if (reader.Peek(k, ahead) != upload::FlatFileReader::Got::Line) break;
            std::size_t at = static_cast<std::size_t>(number) + k;
            if (peeked.size() <= at) peeked.resize(at + 1);
            if (!peeked[at].empty()) EXPECT_EQ(peeked[at], ahead) << "the same line peeked twice";
            peeked[at] = std::string(ahead);
        }
        EXPECT_EQ(text, line) << "a peek left the line in hand alone";
        EXPECT_EQ(reader.LineNumber(), number);
        if (static_cast<std::size_t>(number) <= peeked.size() && !peeked[number - 1].empty())
            EXPECT_EQ(peeked[number - 1], line) << "Next gave the line Peek showed";
        r.lines.emplace_back(text);
        reader.Accept();
        EXPECT_EQ(reader.SentLines(), number);
    }
    if (r.last == upload::FlatFileReader::Got::End) {
        EXPECT_EQ(reader.SentBytes(), std::min<std::uint64_t>(limit, content.size()));
        EXPECT_EQ(reader.SentHash(),
                  upload::PrefixHash(upload::kPrefixHashStart, content.substr(0, reader.SentBytes())));
    }
    return r;
}

TEST(FlatFileReader, SplitsAsFlatLinesDoesAcrossPiecesOfTheFile) {
    const std::string wide(70000, 'w');  // longer than one piece read from the file
    const std::vector<std::string> contents = {"a\r\nb\nc", "x\ry\n\r\n\nlast",
                                               wide + "\r\n" + wide + "\rtail\n" + wide, "", "\n"};
    for (const std::string& content : contents) {
        SCOPED_TRACE(content.substr(0, 20));
        std::vector<std::string> expected;
        upload::FlatLines split(content);
        for (std::string_view t; split.Next(t);) expected.emplace_back(t);
        for (std::size_t peek : {0, 1, 3}) {
            Read r = ReadAll(content, 1 << 20, UINT64_MAX, peek);
            EXPECT_EQ(r.last, upload::FlatFileReader::Got::End) << "peeking " << peek;
            EXPECT_EQ(r.lines, expected) << "peeking " << peek;
        }
    }
}

TEST(FlatFileReader, StopsAtALineTooLongAndAtItsLimit) {
    for (std::size_t peek : {0, 2}) {
        Read tooLong = ReadAll("12345\n123456\n12\n", 5, UINT64_MAX, peek);
        EXPECT_EQ(tooLong.lines, std::vector<std::string>{"12345"});
        EXPECT_EQ(tooLong.last, upload::FlatFileReader::Got::TooLong) << "peeking " << peek;
    }
    // what follows a carriage return is no part of the text, however long
    EXPECT_EQ(ReadAll("12\r" + std::string(100, 'x') + "\nok\n", 5).lines,
              (std::vector<std::string>{"12", "ok"}));
    // what was appended after the file was opened is not read, not even ahead
    EXPECT_EQ(ReadAll("one\ntwo\nthree\n", 100, 8, 4).lines, (std::vector<std::string>{"one", "two"}));
}

TEST(FlatFileReader, SkipsWhatWasSentAndGoesOnWithTheNextLine) {
    testing_support::TempHome home;
    const std::string content = "one\r\ntwo\r\nthree\r\n";
    home.Write("f.mft", content);
    platform::InputFile file;
    platform::FileKind kind;
    ASSERT_EQ(file.OpenRegular(home.File("f.mft"), kind), 0);
    upload::FlatFileReader reader(file, content.size(), 100);
    ASSERT_TRUE(reader.Skip(10, 2));
    EXPECT_EQ(reader.SentHash(), upload::PrefixHash(upload::kPrefixHashStart, "one\r\ntwo\r\n"));
    std::string_view text;
    ASSERT_EQ(reader.Next(text), upload::FlatFileReader::Got::Line);
    EXPECT_EQ(text, "three");
    EXPECT_EQ(reader.LineNumber(), 3);
    EXPECT_EQ(reader.SentLines(), 2) << "not accepted yet";
    reader.Accept();
    EXPECT_EQ(reader.SentBytes(), content.size());
    EXPECT_EQ(reader.Next(text), upload::FlatFileReader::Got::End);

    ASSERT_EQ(reader.Restart(), 0);
    EXPECT_FALSE(reader.Skip(content.size() + 1, 4)) << "the file is shorter";
}

}  // namespace
