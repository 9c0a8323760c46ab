#pragma once
// The evidence index's notes of the batches a pattern run committed, written on a thread of their own
// behind the run, so that the run's next batch does not wait for the index's transaction and its
// flush. They are written in the order handed over; the batches that wait when the thread comes to
// them go in one transaction together, so an index on a slow disk flushes once for them and keeps up
// with the run instead of holding it back (all of them fail together, each told). At most
// kMaxBatchesBehind wait, and a run that gets that far ahead waits for the index. A process killed
// meanwhile loses the notes not yet written, as it loses the day-log entries it still holds; the
// lines went out all the same, and `stationctl trace --rebuild` makes the notes again.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "trace/TraceIndex.h"

namespace upload {

inline constexpr std::size_t kMaxBatchesBehind = 4;

class SentNotes {
  public:
    // A batch the index could not note: how many lines it held, and why (trace::ErrorText).
    struct Failure {
        std::size_t lines = 0;
        int error = 0;
    };

    // `index` must outlive this and is this object's alone from now until Finish returns.
    explicit SentNotes(trace::TraceIndex& index);
    SentNotes(const SentNotes&) = delete;
    SentNotes& operator=(const SentNotes&) = delete;
    // Finishes.
    ~SentNotes();

    // Hands over the lines of a batch the queue committed. Nothing is noted when the index is not
    // open (its opening said why), or when no thread can be had: the lines are noted at once then.
    void Note(std::vector<trace::SentLine> lines);
    // The batches found not noted since the last call (with the index still open: one that is closed
    // said why as it closed), without waiting for the rest.
    std::vector<Failure> Failures();
    // Waits until every batch handed over is written, and ends the thread. Note may be called again.
    void Finish();

  private:
    void Work();
    // Notes the lines of the batches of `sizes` lines each in one transaction and keeps a failure for
    // each batch; with the lock not held.
    void Write(const std::vector<trace::SentLine>& lines, const std::vector<std::size_t>& sizes);

    trace::TraceIndex& index_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::vector<trace::SentLine>> waiting_;
    bool stop_ = false;
    bool closed_;  // the index is not open: what the thread saw after its last write
    std::vector<Failure> failures_;
    std::thread thread_;
};

}  // namespace upload
