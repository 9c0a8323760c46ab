#pragma once
// Reads the data lines of an open flat file in bounded pieces, never the whole file at once: one piece
// of the file and one line at a time are held, so a file of any size is read in the same memory. A
// line ends at a line feed (or at the end of what is read), and its text ends at its first carriage
// return, as FlatLines splits a text. The reader keeps how far the lines the caller sent reach and a
// hash of those bytes, for the sent-lines journal.
#include <cstddef>
#include <cstdint>
#include <deque>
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

    // The next line: `text` stays valid until the next call of Next.
    Got Next(std::string_view& text);
    // The line the (k+1)-th call of Next from now returns (k = 0: the next one), read now and kept for
    // it, so that work on it can start while the line Next returned last is still being sent; that
    // line, LineEnded, LineNumber and Accept stay as they were. Past a result other than Line, that
    // result again. `text` stays valid until that call of Next returns the next line.
    Got Peek(std::size_t k, std::string_view& text);
    // True when the line Next returned last ended with a line feed (a last line may not).
    bool LineEnded() const { return line_.ended; }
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
    int LineNumber() const { return line_.number; }
    int Error() const { return error_; }

  private:
    static constexpr std::size_t kPiece = 65536;

    // A line as read: its text, whether a line feed ended it, where it ends and the hash through it,
    // and its number. A line that was not read whole (Got other than Line) keeps the end, hash and
    // number of the line before.
    struct ReadLine {
        Got got = Got::End;
        std::string text;
        bool ended = false;
        std::uint64_t end = 0, hash = 0;
        int number = 0;
    };

    // The next byte, or -1 at the limit or on a read failure.
    int Byte();
    // Reads the line after `before` into `into` (whose text buffer is reused).
    void Read(const ReadLine& before, ReadLine& into);

    platform::InputFile& file_;
    std::uint64_t limit_;
    std::size_t maxText_;
    std::string piece_;
    std::size_t at_ = 0;
    std::uint64_t read_ = 0;       // bytes of the file taken from pieces so far
    ReadLine line_;                // the line Next returned last
    std::deque<ReadLine> peeked_;  // the lines read after it, in order
    ReadLine spare_;               // a line's buffer for the next read
    std::uint64_t sentBytes_ = 0, sentHash_ = 0;
    int sentLines_ = 0, error_ = 0;
};

}  // namespace upload
