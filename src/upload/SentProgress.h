#pragma once
// Where the send pass keeps how far each flat file went. When the send profile names a progress
// queue (zez2a.ini's progressQName, a local queue of the station's own queue manager), each note is a
// message there, replaced within the same unit of work as the batch of lines it counts: the commit
// that puts the lines on the queue makes the note true, a backout or a kill undoes both, so the next
// pass sends exactly what was not committed. Without one, the notes go to the sent-lines journal
// (log/upload-sent.log), written after each commit: a kill between the two sends that batch again.
//
// The journal file is read in either case: notes it holds from before the queue was configured are
// honoured until their files leave, so nothing goes out twice on the change.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "transport/Transport.h"
#include "upload/SentJournal.h"

namespace upload {

// Load: the progress queue could not be read. What went out is unknown, so nothing may be sent.
inline constexpr int kProgressUnreadable = -1;

class SentProgress {
  public:
    // The notes of the station at `homeDir`, for files sent with `profile`. `transport` must outlive
    // this.
    SentProgress(std::string_view homeDir, transport::Transport& transport, std::string_view profile);

    // Reads the notes, from the progress queue when the profile names one, and drops those whose file
    // has gone or been replaced, and those whose path is not a file directly in one of `uploadDirs`
    // (a journal is not trusted to name the station's files). A damaged journal file is set aside
    // with `stamp` (SentJournal::Load). 0; kProgressUnreadable (MQ's reason in the transport's
    // LastMqReason); or a positive error of the journal file (its notes are then taken as none:
    // duplicates, never losses). `problems` gets one day-log line for each thing passed over.
    int Load(const std::vector<std::string>& uploadDirs, std::string_view stamp,
             std::vector<std::string>& problems);
    bool OnQueue() const { return onQueue_; }
    // Where the notes are kept, for the day log.
    std::string Where() const;

    // The note for the file now at `path`, as SentJournal::Sent.
    std::optional<SentPart> Sent(std::string_view path, const platform::FileStatus& status) const;

    // Within the open unit of work: on the queue, the note of `part` replaces its file's and counts
    // from the next ExpCommit; with the journal, nothing yet. 0, or -1 (MQ backed the unit out).
    int StageInUnit(const SentPart& part);
    // After that commit succeeded: with the journal, the note is written (0 or the write error); on
    // the queue it is true already and only remembered (0).
    int Committed(const SentPart& part);
    // A note on its own (a file that stays after its lines went out): in a unit of its own on the
    // queue, or durably in the journal. 0, or the write error / -1.
    int Record(const SentPart& part);
    // Drops the note of a file that has left the upload directory. With the journal at once (0 or
    // the write error); on the queue within the next unit of work, so that a file's move costs no
    // commit of its own (Flush ends the last one). A note left by a kill meanwhile names a file that
    // has gone, and the next Load drops it.
    int Forget(std::string_view path);
    // The unit was backed out (a put or the commit failed): what was staged in it waits for the next.
    void UnitBackedOut();
    // Commits the removals Forget left waiting. 0 or -1 (they wait for a later pass).
    int Flush();

    // The CorrelId a file's note carries on the queue: a digest of its path.
    static std::string KeyOf(std::string_view path);

  private:
    // Stages the removal of every note Forget left waiting; 0 or -1.
    int StageForgets();

    transport::Transport& transport_;
    std::string profile_;
    SentJournal file_;   // log/upload-sent.log
    SentJournal queue_;  // what the progress queue holds, in memory
    bool onQueue_ = false;
    std::vector<std::string> forgets_;        // removals not yet staged in a unit
    std::vector<std::string> forgetsStaged_;  // staged in the open unit
};

}  // namespace upload
