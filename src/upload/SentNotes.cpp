/*
 * Moves index writes off the caller's thread through a bounded queue. Note puts a batch into
 * waiting_, Work takes all that waits and passes it to Write as one list, and Write leaves errors
 * in failures_ for Failures to collect. lock_ guards the state both threads share, and changed_
 * signals both new work and new room.
 */
#include "upload/SentNotes.h"

#include <iterator>
#include <system_error>
#include <utility>

namespace upload {

SentNotes::SentNotes(trace::TraceIndex& index) : index_(index), closed_(!index.IsOpen()) {}

SentNotes::~SentNotes() {
    Finish();
}

void SentNotes::Write(const std::vector<trace::SentLine>& lines, const std::vector<std::size_t>& sizes) {
    // Called without the lock, so Note and Failures need not wait for the index.
    int e = index_.NoteSent(lines);
    bool open = index_.IsOpen();
    std::lock_guard<std::mutex> g(lock_);
    if (e != 0 && open)
        for (std::size_t n : sizes) failures_.push_back(Failure{n, e});
    closed_ = !open;
}

void SentNotes::Note(std::vector<trace::SentLine> lines) {
    {
        std::unique_lock<std::mutex> g(lock_);
        if (closed_) return;
        // Started at the first batch, and again after Finish, which leaves thread_ not joinable;
        // stop_ must be reset or the new thread could end early.
        if (!thread_.joinable()) {
            try {
                stop_ = false;
                thread_ = std::thread([this] { Work(); });
            } catch (const std::system_error&) {
                // Write takes lock_ itself and would block on it here.
                g.unlock();
                Write(lines, {lines.size()});  // no thread to be had: noted at once, as the run waits anyway
                return;
            }
        }
        changed_.wait(g, [this] { return waiting_.size() < kMaxBatchesBehind; });
        waiting_.push_back(std::move(lines));
    }
    changed_.notify_all();
}

std::vector<SentNotes::Failure> SentNotes::Failures() {
    std::lock_guard<std::mutex> g(lock_);
    return std::exchange(failures_, {});
}

void SentNotes::Finish() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        stop_ = true;  // the thread ends once nothing waits any more
    }
    changed_.notify_all();
    thread_.join();
}

void SentNotes::Work() {
    std::unique_lock<std::mutex> g(lock_);
    for (;;) {
        changed_.wait(g, [this] { return stop_ || !waiting_.empty(); });
        // Emptiness decides, not stop_, so batches still waiting at Finish are written first.
        if (waiting_.empty()) return;  // stopped, and everything handed over is written
        std::vector<trace::SentLine> lines = std::move(waiting_.front());
        // Batches of 10 and 5 lines become one list of 15 with sizes {10, 5}, so a failure is
        // still told per batch.
        std::vector<std::size_t> sizes{lines.size()};
        for (waiting_.pop_front(); !waiting_.empty(); waiting_.pop_front()) {
            sizes.push_back(waiting_.front().size());
            lines.insert(lines.end(), std::make_move_iterator(waiting_.front().begin()),
                         std::make_move_iterator(waiting_.front().end()));
        }
        changed_.notify_all();  // room for the run's next batches
        g.unlock();
        Write(lines, sizes);
        g.lock();
    }
}

}  // namespace upload
