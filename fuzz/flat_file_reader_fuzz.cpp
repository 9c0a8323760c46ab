// The send pass's line reader over any file: the first byte sets the longest line it takes (so that
// long lines are refused as often as they are read), the second how far it peeks ahead, the rest is
// the file. Every line must come out as the file holds it (up to its first carriage return, never a
// line feed), a peeked line must be the line Next gives later, what was sent must hash as its bytes
// do, and a fresh reader must skip exactly what was sent.
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "platform/InputFile.h"
#include "upload/FlatFileReader.h"
#include "upload/SentJournal.h"

namespace {

constexpr const char* kName = "flat_file_reader";
using Got = upload::FlatFileReader::Got;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzHome home;
    if (size < 2) return 0;
    const std::size_t maxText = 1 + data[0] % 96;
    const std::size_t ahead = data[1] % 4;
    const std::string_view bytes = fuzz::AsText(data + 2, size - 2);
    home.Write("in.MFT", bytes);

    // the lines as the file holds them, for the reader to be checked against
    std::vector<std::string_view> expected;
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        std::string_view line = bytes.substr(at, end == std::string_view::npos ? end : end - at);
        expected.push_back(line.substr(0, line.find('\r')));
        if (end == std::string_view::npos) break;
        at = end + 1;
    }

    platform::InputFile file;
    if (file.Open(home.File("in.MFT")) != 0) fuzz::Broken(kName, "cannot open the file just written");
    upload::FlatFileReader reader(file, bytes.size(), maxText);
    std::size_t lines = 0;
    for (;;) {
        std::string_view peeked;
        Got peekedGot = reader.Peek(ahead, peeked);
        std::string keep(peeked);
        std::string_view text;
        Got got = reader.Next(text);
        if (got == Got::Failed) fuzz::Broken(kName, "a file in memory could not be read");
        if (got == Got::End) {
            if (lines != expected.size()) fuzz::Broken(kName, "the reader ended before the last line");
            break;
        }
        if (got == Got::TooLong) {
            if (lines >= expected.size() || expected[lines].size() <= maxText)
                fuzz::Broken(kName, "a line within the limit was refused as too long");
            break;
        }
        if (lines >= expected.size() || text != expected[lines])
            fuzz::Broken(kName, "a line differs from the file's");
        if (static_cast<std::size_t>(reader.LineNumber()) != lines + 1)
            fuzz::Broken(kName, "wrong line number");
        if (ahead == 0 && (peekedGot != got || keep != text))
            fuzz::Broken(kName, "the peeked line is not the next");
        reader.Accept();
        ++lines;
    }

    const std::uint64_t sent = reader.SentBytes();
    if (sent > bytes.size()) fuzz::Broken(kName, "more sent than the file holds");
    if (reader.SentHash() != upload::PrefixHash(upload::kPrefixHashStart, bytes.substr(0, sent)))
        fuzz::Broken(kName, "the hash of what was sent is not the hash of its bytes");
    if (reader.SentLines() != static_cast<int>(lines)) fuzz::Broken(kName, "lines sent miscounted");

    platform::InputFile again;
    if (again.Open(home.File("in.MFT")) != 0) fuzz::Broken(kName, "cannot open the file again");
    upload::FlatFileReader skipper(again, bytes.size(), maxText);
    if (!skipper.Skip(sent, reader.SentLines())) fuzz::Broken(kName, "what was sent cannot be skipped");
    if (skipper.SentHash() != reader.SentHash()) fuzz::Broken(kName, "skipping hashes differently");
    if (sent + 1 <= bytes.size() && skipper.Skip(bytes.size() + 1 - sent, 0))
        fuzz::Broken(kName, "skipped past the end of the file");
    return 0;
}
