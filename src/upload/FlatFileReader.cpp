#include "upload/FlatFileReader.h"

#include <algorithm>

#include "upload/SentJournal.h"

namespace upload {

FlatFileReader::FlatFileReader(platform::InputFile& file, std::uint64_t limit, std::size_t maxText)
    : file_(file),
      limit_(limit),
      maxText_(maxText),
      lineHash_(kPrefixHashStart),
      sentHash_(kPrefixHashStart) {
    file_.Seek(0);
}

int FlatFileReader::Restart() {
    piece_.clear();
    at_ = 0;
    read_ = 0;
    line_.clear();
    lineEnded_ = false;
    lineEnd_ = sentBytes_ = 0;
    lineHash_ = sentHash_ = kPrefixHashStart;
    sentLines_ = lineNumber_ = error_ = 0;
    return file_.Seek(0);
}

int FlatFileReader::Byte() {
    if (at_ == piece_.size()) {
        if (read_ >= limit_ || error_) return -1;
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, limit_ - read_));
        if ((error_ = file_.Read(want, piece_)) != 0 || piece_.empty()) {
            piece_.clear();
            at_ = 0;
            limit_ = read_;  // the file is shorter than it was: it ends here
            return -1;
        }
        at_ = 0;
        read_ += piece_.size();
    }
    return static_cast<unsigned char>(piece_[at_++]);
}

FlatFileReader::Got FlatFileReader::Next(std::string_view& text) {
    line_.clear();
    std::uint64_t hash = lineHash_, end = lineEnd_;
    bool any = false, cut = false;
    lineEnded_ = false;
    for (int c; (c = Byte()) >= 0;) {
        any = true;
        ++end;
        hash = PrefixHashStep(hash, static_cast<unsigned char>(c));
        if (c == '\n') {
            lineEnded_ = true;
            break;
        }
        if (c == '\r') cut = true;
        if (cut) continue;
        if (line_.size() == maxText_) return Got::TooLong;
        line_.push_back(static_cast<char>(c));
    }
    if (error_) return Got::Failed;
    if (!any) return Got::End;
    lineEnd_ = end;
    lineHash_ = hash;
    ++lineNumber_;
    text = line_;
    return Got::Line;
}

void FlatFileReader::Accept() {
    sentBytes_ = lineEnd_;
    sentHash_ = lineHash_;
    sentLines_ = lineNumber_;
}

bool FlatFileReader::Skip(std::uint64_t bytes, int lines) {
    std::uint64_t hash = sentHash_;
    for (std::uint64_t left = bytes; left > 0; --left) {
        int c = Byte();
        if (c < 0) return false;
        hash = PrefixHashStep(hash, static_cast<unsigned char>(c));
    }
    lineEnd_ = sentBytes_ = bytes;
    lineHash_ = sentHash_ = hash;
    lineNumber_ = sentLines_ = lines;
    return true;
}

}  // namespace upload
