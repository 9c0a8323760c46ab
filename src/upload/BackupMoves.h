#pragma once
// Flat files moved into their backup directory, made durable together. Each move is a rename into the
// dated directory (MoveFlatFile), but the flush of the directories it changed, the costly part on a
// disk that makes a flush wait, is done once for the group: a pass over many small files flushes the
// backup and upload directories once for several files, not twice a file. What may be written only
// once a move is on disk (the file's record, dropping its progress note) waits beside the move and
// runs after the flush.
//
// A kill before the flush leaves the renames done (they are the kernel's) and only the waiting
// records unwritten; a power cut may undo an unflushed rename, which leaves the file in the upload
// directory with its progress note, where the next pass finds it sent whole and only moves it again.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "upload/FlatFileMove.h"

namespace upload {

class BackupMoves {
  public:
    // What runs once the move is settled: `durable` true when its directories were flushed, false when
    // a flush failed (logged; the rename may be undone by a power cut).
    using Settled = std::function<void(bool durable)>;

    explicit BackupMoves(std::string_view module) : module_(module) {}

    // Renames `fullPath` into `targetDir` as MoveFlatFile does, without the flushes, and keeps
    // `settled` for the next Flush. Returns MoveFlatFile's code; after kNotMoved nothing is kept.
    int Move(std::string_view fullPath, std::string_view targetDir, const platform::Clock& clock,
             Settled settled, std::string* movedTo = nullptr);

    // Moves waiting for their flush.
    std::size_t Waiting() const { return waiting_.size(); }

    // Flushes every directory the waiting moves changed, each once, the targets before the sources (a
    // cut can then leave a file under both names, never under none), and then runs the waiting
    // `settled` in the order of the moves.
    void Flush();

  private:
    struct Pending {
        std::string target, source;  // directories
        Settled settled;
    };
    std::string module_;
    std::vector<Pending> waiting_;
};

}  // namespace upload
