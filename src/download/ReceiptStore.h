#pragma once
// Collecting receipts in the download item's backup directory and delivering finished receipt files
// into its download directory. Receipts of one type arriving within one minute go into one file,
// "PTRCV" + minute + "00.ENT" and the like; the file is finished when a receipt of another name arrives
// or the pass ends, and is then delivered under its final name (the "00" replaced by the second and
// millisecond of the delivery; ReceiptDelivery.h), recorded, and removed from the backup directory.
// An empty file is never delivered, and only regular files of the backup directory are.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "download/ReceiptDelivery.h"
#include "download/ReceiveJournal.h"
#include "platform/Clock.h"
#include "settings/SystemSettings.h"

namespace download {

// Results of SaveReceipt.
inline constexpr int kReceiptStored = 0;
inline constexpr int kReceiptNotStored = -1;    // the backup file cannot be opened or written
inline constexpr int kReceiptUnknownType = -2;  // no receipt file name for the message type

class ReceiptStore {
  public:
    // `item` is the download item of the pass's settings copy; all must outlive the store.
    ReceiptStore(const settings::Station& station, const settings::MessageItem& item,
                 const platform::Clock& clock);

    // Names the receipt by its type and the current minute, delivers the pending file first when the
    // name differs from it, then appends the body and a line end (each LF written as CR LF) to the
    // backup file and flushes it to disk, and writes the check-log summary. Returns kReceiptStored once
    // the body is durably in the file (and only then may the receipt leave its queue),
    // kReceiptUnknownType ("ERR: 无效的回执文件名。", nothing written, the pending name untouched), or
    // kReceiptNotStored (logged; nothing of the body stays in the file; the name stays pending).
    int SaveReceipt(std::string_view messageType, std::string_view body);

    // A batch: receipts are staged in memory and written together. Receipts one after the other with
    // the same name go into one file; a receipt with another name finishes it, so the batch's receipts
    // make a sequence of files, in the order they came. A file the batch begins and finishes is
    // written whole straight into the download directory's staging directory under its final name
    // (ReceiptDelivery.h), so a name that comes back within the batch (an "ENT201", an "ENT301", an
    // "ENT201" in one minute) makes no clash in the backup directory. Only a file that goes on in the
    // backup directory (the one pending before the batch, or one whose delivery failed) holds its name
    // there until it is delivered: where such a name comes back, the batch is written in groups, each
    // holding every such name once. The finished files of a group are delivered once the group is
    // written (and its messages noted as stored), before the next group is written. The last file of
    // the batch stays pending and takes on the receipts of the next batch of its name.
    //
    // Names the receipt as SaveReceipt does and keeps its text for WriteGroup; `at`, when given, is
    // set to the backup file and the line (1 for the first) where the receipt's text begins in it.
    // kReceiptStored (staged) or kReceiptUnknownType ("ERR: 无效的回执文件名。", nothing staged).
    struct StagedAt {
        std::string file;
        int line = 0;
        std::size_t segment = 0;  // for StagedPath
    };
    int Stage(std::string_view messageType, std::string_view body, StagedAt* at = nullptr);
    // How many groups the staged receipts make, and the group of the receipt staged last.
    std::size_t Groups() const { return staged_.empty() ? 0 : staged_.back().group + 1; }
    std::size_t LastGroup() const { return staged_.empty() ? 0 : staged_.back().group; }
    // Delivers the file pending before the batch when the batch's first receipt has another name; it
    // was written by earlier, committed batches. Call before the first group is written.
    void DeliverPrevious();
    // The backup files group `g` goes into, with their sizes now (0 for a new one).
    std::vector<BatchFile> GroupFiles(std::size_t g) const;
    // Chooses the final names of the files group `g` writes whole into the staging directory, and
    // returns them (for the journal). Call before WriteGroup(g).
    std::vector<std::string> PlanStaged(std::size_t g);
    // The path in the download directory the receipts staged in `segment` will have once delivered,
    // for a file written whole into the staging directory and planned; empty otherwise.
    std::string StagedPath(std::size_t segment) const;
    // Appends the texts of group `g` (or writes them whole into the staging directory), each file
    // flushed to disk once and the staging directory once, then writes their check-log lines.
    // kReceiptStored, or kReceiptNotStored (logged; the file that failed holds nothing of the group,
    // files written before it do: the caller cuts them back and removes the staged ones).
    int WriteGroup(std::size_t g);
    // Delivers the files group `g` finished: all of its files but the batch's last. Those written
    // staged are renamed in together, each directory flushed once.
    void DeliverGroup(std::size_t g);
    // Forgets the staged texts once every group is written and delivered.
    void EndBatch();
    // Forgets what is staged and not yet written, and the name it made pending (the batch went back to
    // the queue, and what the group being written wrote was cut back).
    void DropStaged();

    // Delivers the pending file, if any, and empties the pending name. Returns true when nothing was
    // pending or the delivery succeeded.
    bool DeliverPending();

    // Delivers the receipt files an earlier pass left in the backup directory, oldest minute first: a
    // pass that did not end (a crash, a kill) leaves the file it was collecting, and otherwise only a
    // receipt of the same name, that is of the same type and minute, would ever take it on. What a
    // killed pass left staged is completed first (FinishStaged), and one that an earlier version had
    // linked into the download directory and not yet removed from the backup directory is only
    // removed and recorded: neither is delivered twice. A name there that is no regular file (a link
    // planted in its place) is logged and never delivered. Temporary copies that an
    // earlier version left in the download directory (".NAME.tmpPID") are removed. Called before the
    // first receipt of a pass, under the pass lock; the pending name is left alone. Returns how many
    // were delivered; one that cannot be stays for the next pass (logged and recorded as any delivery).
    int DeliverLeftovers();

    const std::string& Pending() const { return pending_; }
    // Told the final path of each file delivered, or the pending name of one not delivered; `planned`
    // when the receipts were noted with that path already (StagedPath), so that no other receipt of the
    // name may take it.
    std::function<void(std::string_view file, bool delivered, bool planned)> onDelivery;
    int Delivered() const { return delivered_; }
    int DeliveryFailures() const { return failures_; }

  private:
    struct Segment {
        std::string name, text;
        std::vector<std::string> summaries;  // check-log lines
        int linesBefore = 0;                 // in the backup file before the batch
        std::size_t group = 0;
        bool appends = false;    // to a backup file that was there before the batch
        bool direct = false;     // finished within the batch and written whole into the staging directory
        std::string stagedName;  // its final name, once planned
    };
    // Lines of the backup files this store wrote, by name, while they stay in the backup directory:
    // a batch that takes one on again counts on from there instead of reading it anew.
    std::map<std::string, int, std::less<>> linesWritten_;
    int LinesIn(const std::string& name);
    void Delivered(const std::string& source, const std::string& destination, bool removeSource = true,
                   bool planned = false);
    void RenamedIn(const std::vector<std::string>& finalNames);
    bool AlreadyDelivered(const std::string& name);
    void RemoveTemporaries();
    void FinishStagedDeliveries();
    void DeliverName(const std::string& name);

    std::vector<Segment> staged_;
    StagedNamer namer_;
    // the name pending once the groups written so far are delivered, for DropStaged
    std::string pendingWritten_;

    const settings::Station& station_;
    const settings::MessageItem& item_;
    const platform::Clock& clock_;
    std::string pending_;
    int delivered_ = 0, failures_ = 0;
};

}  // namespace download
