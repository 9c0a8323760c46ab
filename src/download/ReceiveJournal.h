#pragma once
// The receive pass's note of its last batch, so that a crash inside a batch neither loses a receipt
// nor delivers one twice: home + "log/receive-batch.log".
//
//   PREPARED | STORED            the batch's state
//   F <tab> size <tab> name      a receipt file of the backup directory the batch appends to, and its
//                                size before (PREPARED: a crash cuts it back to that size)
//   S <tab> name                 a receipt file the batch writes whole into the download directory's
//                                staging directory, under its final name (PREPARED: a crash removes it)
//   M <tab> msgid                a message the batch stores (hex of MQ's 24 bytes; counts once STORED)
//   K <tab> msgid                a message an earlier pass stored, still to be known
//   END
//
// One line each, CR LF; each step appends one such block, durably, and the last whole block counts
// (the file is rewritten with that block alone once it passes 256 KiB). A batch is PREPARED before any
// receipt file is touched and STORED once every body is flushed to disk; only then is the batch committed on
// the queue. After a crash, a PREPARED batch never reached the queue's commit: its files are cut back and its
// messages are taken again as new. A STORED batch may or may not have been committed: a message of it taken
// again is known by its MsgId and leaves the queue without being stored twice.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace download {

inline constexpr int kJournalDamaged = -1;

struct BatchFile {
    std::string name;  // in the backup directory
    std::uint64_t sizeBefore = 0;
};

class ReceiveJournal {
  public:
    // The journal of the station whose home is `homeDir` (with or without its trailing separator).
    explicit ReceiveJournal(std::string_view homeDir);

    // Reads what the last pass left; a missing file is an empty journal. A file that does not read as
    // the journal's lines (an unknown line, a size that is no number, a file name that is no receipt
    // file's name of the backup directory, a MsgId that is no hex) is set aside as
    // "receive-batch.log.bad-YYYYMMDDhhmmss" (SetAsideAs) and kJournalDamaged returned. Returns 0, the
    // read error, or kJournalDamaged; after an error the journal is empty: a receipt may be stored
    // twice, never lost.
    int Load();
    const std::string& SetAsideAs() const { return setAside_; }
    // Cuts the files of a batch left PREPARED back to their sizes (removing those that were new) in
    // `backupDir`, removes the files it staged in `stagingDir` (ReceiptDelivery.h), and forgets them.
    // Returns 0 or the first error (the batch's files then stay as they are, and the journal too, for
    // the next pass).
    int RollBack(std::string_view backupDir, std::string_view stagingDir);

    // True when a message of that MsgId was stored by an earlier batch (an empty id never is).
    bool Stored(const std::string& messageId) const;
    // Every MsgId Stored is true for.
    std::vector<std::string> StoredIds() const { return {stored_.begin(), stored_.end()}; }
    // Notes a batch about to be written, durably. `stored` are the messages earlier batches stored
    // that must stay known (those taken again by this batch among them). Returns 0 or the write error.
    // `staged` are the final names of the files the batch writes whole into the staging directory.
    int Prepare(const std::vector<BatchFile>& files, const std::vector<std::string>& messages,
                const std::vector<std::string>& stored, const std::vector<std::string>& staged = {});
    // Notes that the prepared batch is on disk, durably. Returns 0 or the write error.
    int MarkStored();

    const std::string& Path() const { return path_; }

  private:
    int Write(bool stored);

    static constexpr std::size_t kCompactAt = 256 * 1024;
    std::string path_;
    std::size_t size_ = 0;   // of the file as read or written
    bool prepared_ = false;  // the last batch is PREPARED, not STORED
    bool cut_ = false;       // the file ends in a line without its line end
    std::size_t whole_ = 0;  // then: the bytes before that line, all written whole
    std::vector<BatchFile> files_;
    std::vector<std::string> messages_, carried_, staged_;
    std::set<std::string> stored_;  // MsgIds, hex
    std::string setAside_;
};

// MQ's binary MsgId as the journal writes it.
std::string HexId(std::string_view messageId);

}  // namespace download
