#pragma once
// Splits the content of a flat file into the texts of its data lines, as the send pass reads them:
// a line ends at a line feed (or at the end of the file), and its text ends at its first carriage
// return, so CR LF and LF files read alike and anything between a CR and the LF is not part of it.
#include <cstddef>
#include <string_view>

namespace upload {

class FlatLines {
  public:
    explicit FlatLines(std::string_view content) : content_(content) {}

    // Sets `text` to the next line's text and returns true, or returns false at the end. A file that
    // ends with a line feed has no empty line after it; a last line without one is still a line.
    bool Next(std::string_view& text);

    // 1-based number of the line Next returned last (0 before the first).
    int LineNumber() const { return line_; }

  private:
    std::string_view content_;
    std::size_t pos_ = 0;
    int line_ = 0;
};

}  // namespace upload
