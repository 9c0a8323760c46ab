#pragma once
// Reads the data lines of an open flat file in bounded pieces, never the whole file at once: one piece
// of the file and one line at a time are held, so a file of any size is read in the same memory. A
// line ends at a line feed (or at the end of what is read), and its text ends at its first carriage
// return, as FlatLines splits a text. The reader keeps how far the lines the caller sent reach and a
// hash of those bytes, for the sent-lines journal.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/InputFile.h"

namespace upload {

class FlatFileReader {
  public:
    enum class Got {
        Line,     // the next line's text
        End,      // nothing more up to the limit
        TooLong,  // the line's text holds more than the reader's maximum (the rest is not read)
        Failed,   // the file could not be read (Error() tells why)
    };

    // Reads `file` from its start, at most `limit` bytes (its size when it was opened: what is
    // appended while the pass reads it waits for the next pass), lines of at most `maxText` bytes.
    FlatFileReader(platform::InputFile& file, std::uint64_t limit, std::size_t maxText);

    // The next line: `text` stays valid until the next call.
    Got Next(std::string_view& text);
    // True when the line Next returned last ended with a line feed (a last line may not).
    bool LineEnded() const { return lineEnded_; }
    // The line Next returned last went out: what was sent now reaches its end.
    void Accept();
    // Takes the first `bytes` bytes, holding `lines` lines, as sent already (hashed, not returned).
    // False when the file is shorter or cannot be read.
    bool Skip(std::uint64_t bytes, int lines);
    // Back to the start, nothing sent.
    int Restart();

    // Bytes, lines and the hash (PrefixHash) of what was sent.
    std::uint64_t SentBytes() const { return sentBytes_; }
    int SentLines() const { return sentLines_; }
    std::uint64_t SentHash() const { return sentHash_; }
    // 1-based number of the line Next returned last.
    int LineNumber() const { return lineNumber_; }
    int Error() const { return error_; }

  private:
    static constexpr std::size_t kPiece = 65536;

    // The next byte, or -1 at the limit or on a read failure.
    int Byte();

    platform::InputFile& file_;
    std::uint64_t limit_;
    std::size_t maxText_;
    std::string piece_;
    std::size_t at_ = 0;
    std::uint64_t read_ = 0;  // bytes of the file taken from pieces so far
    std::string line_;
    bool lineEnded_ = false;
    std::uint64_t lineEnd_ = 0, lineHash_ = 0;  // where the last line returned ends, the hash through it
    std::uint64_t sentBytes_ = 0, sentHash_ = 0;
    int sentLines_ = 0, lineNumber_ = 0, error_ = 0;
};

}  // namespace upload
