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

// Every line of `content` as the reader gives them, each accepted as sent.
Read ReadAll(const std::string& content, std::size_t maxText, std::uint64_t limit = UINT64_MAX) {
    testing_support::TempHome home;
    home.Write("f.mft", content);
    platform::InputFile file;
    platform::FileKind kind;
    EXPECT_EQ(file.OpenRegular(home.File("f.mft"), kind), 0);
    upload::FlatFileReader reader(file, std::min<std::uint64_t>(limit, content.size()), maxText);
    Read r;
    std::string_view text;
    while ((r.last = reader.Next(text)) == upload::FlatFileReader::Got::Line) {
        r.lines.emplace_back(text);
        reader.Accept();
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
        Read r = ReadAll(content, 1 << 20);
        EXPECT_EQ(r.last, upload::FlatFileReader::Got::End);
        EXPECT_EQ(r.lines, expected);
    }
}

TEST(FlatFileReader, StopsAtALineTooLongAndAtItsLimit) {
    Read tooLong = ReadAll("12345\n123456\n12\n", 5);
    EXPECT_EQ(tooLong.lines, std::vector<std::string>{"12345"});
    EXPECT_EQ(tooLong.last, upload::FlatFileReader::Got::TooLong);
    // what follows a carriage return is no part of the text, however long
    EXPECT_EQ(ReadAll("12\r" + std::string(100, 'x') + "\nok\n", 5).lines,
              (std::vector<std::string>{"12", "ok"}));
    // what was appended after the file was opened is not read
    EXPECT_EQ(ReadAll("one\ntwo\nthree\n", 100, 8).lines, (std::vector<std::string>{"one", "two"}));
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
