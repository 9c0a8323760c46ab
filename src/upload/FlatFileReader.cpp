/*
 * Streams a file through one piece buffer: Byte refills it, Read builds a line and continues the
 * hash of the line before. Peek queues lines read ahead and Next empties that queue before reading
 * on. The sent totals advance only in Accept and Skip, so lines read ahead do not count as sent.
 * Skip hashes from the current position and sets the totals instead of adding to them, so it
 * belongs at the start, before Next or Peek.
 */
#include "upload/FlatFileReader.h"

#include <algorithm>

#include "upload/SentJournal.h"

namespace upload {

FlatFileReader::FlatFileReader(platform::InputFile& file, std::uint64_t limit, std::size_t maxText)
    : file_(file), limit_(limit), maxText_(maxText), sentHash_(kPrefixHashStart) {
    // Read continues from line_, whose hash defaults to 0, so the start value must be set before
    // the first line.
    line_.hash = kPrefixHashStart;
    file_.Seek(0);
}

int FlatFileReader::Restart() {
    piece_.clear();
    at_ = 0;
    read_ = 0;
    line_ = ReadLine{};
    line_.hash = sentHash_ = kPrefixHashStart;
    peeked_.clear();
    sentBytes_ = 0;
    sentLines_ = error_ = 0;
    return file_.Seek(0);
}

int FlatFileReader::Byte() {
    if (at_ == piece_.size()) {
        if (read_ >= limit_ || error_) return -1;
        // With a limit of 100000 the requests are 65536 and then 34464 bytes.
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

void FlatFileReader::Read(const ReadLine& before, ReadLine& into) {
    into.text.clear();
    into.ended = false;
    into.end = before.end;
    into.hash = before.hash;
    into.number = before.number;
    std::uint64_t hash = before.hash, end = before.end;
    bool any = false, cut = false;
    for (int c; (c = Byte()) >= 0;) {
        any = true;
        ++end;
        hash = PrefixHashStep(hash, static_cast<unsigned char>(c));
        if (c == '\n') {
            into.ended = true;
            break;
        }
        if (c == '\r') cut = true;
        // Bytes after the carriage return still count in `end` and the hash: "ab\r\n" yields the
        // text "ab" but moves the end by 4.
        if (cut) continue;
        // A text of exactly maxText_ bytes passes. This return leaves the position inside the
        // line, so what is read next is not the start of a line.
        if (into.text.size() == maxText_) {
            into.got = Got::TooLong;
            return;
        }
        into.text.push_back(static_cast<char>(c));
    }
    // Tested first, so that bytes read before a failure are not handed out as a short last line.
    if (error_) {
        into.got = Got::Failed;
    } else if (!any) {
        into.got = Got::End;
    } else {
        into.got = Got::Line;
        into.end = end;
        into.hash = hash;
        ++into.number;
    }
}

FlatFileReader::Got FlatFileReader::Next(std::string_view& text) {
    if (!peeked_.empty()) {
        std::swap(line_, peeked_.front());
        spare_ = std::move(peeked_.front());  // its buffer serves the next read
        peeked_.pop_front();
    } else {
        Read(line_, spare_);
        std::swap(line_, spare_);
    }
    text = line_.text;
    return line_.got;
}

FlatFileReader::Got FlatFileReader::Peek(std::size_t k, std::string_view& text) {
    while (peeked_.size() <= k) {
        const ReadLine& before = peeked_.empty() ? line_ : peeked_.back();
        // With two lines left, Peek(5) queues both and the End, stops here, and the clamped index
        // returns that End.
        if (!peeked_.empty() && before.got != Got::Line) break;  // nothing is read past it
        ReadLine next = std::move(spare_);
        spare_ = ReadLine{};
        Read(before, next);
        peeked_.push_back(std::move(next));
    }
    const ReadLine& line = peeked_[std::min(k, peeked_.size() - 1)];
    text = line.text;
    return line.got;
}

void FlatFileReader::Accept() {
    sentBytes_ = line_.end;
    sentHash_ = line_.hash;
    sentLines_ = line_.number;
}

bool FlatFileReader::Skip(std::uint64_t bytes, int lines) {
    std::uint64_t hash = sentHash_;
    // On failure the totals stay unchanged but bytes have been consumed, so Restart must come
    // before reading from the start again.
    for (std::uint64_t left = bytes; left > 0; --left) {
        int c = Byte();
        if (c < 0) return false;
        hash = PrefixHashStep(hash, static_cast<unsigned char>(c));
    }
    peeked_.clear();
    line_.end = sentBytes_ = bytes;
    line_.hash = sentHash_ = hash;
    line_.number = sentLines_ = lines;
    return true;
}

}  // namespace upload
