#pragma once
// Collecting receipts in the download item's backup directory and delivering finished receipt files
// into its download directory. Receipts of one type arriving within one minute go into one file,
// "PTRCV" + minute + "00.ENT" and the like; the file is finished when a receipt of another name arrives
// or the pass ends, and is then copied under its final name (the "00" replaced by the second and
// millisecond of the delivery), recorded, and removed from the backup directory.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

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

    // A batch: receipts are staged in memory and written together, so one flush per file covers
    // them all. A file finished within the batch (a receipt of another name came) is delivered only by
    // DeliverFinished, once the batch is committed on the queue; a name that comes back within the
    // batch takes its file on again.
    //
    // Names the receipt as SaveReceipt does and keeps its text for WriteStaged; `at`, when given, is
    // set to the backup file and the line (1 for the first) where the receipt's text begins in it.
    // kReceiptStored (staged) or kReceiptUnknownType ("ERR: 无效的回执文件名。", nothing staged).
    struct StagedAt {
        std::string file;
        int line = 0;
    };
    int Stage(std::string_view messageType, std::string_view body, StagedAt* at = nullptr);
    // The backup files the staged receipts go into, with their sizes now (0 for a new one).
    std::vector<BatchFile> StagedFiles() const;
    // Appends the staged texts, each file flushed to disk once, then writes the check-log lines.
    // kReceiptStored, or kReceiptNotStored (logged; the file that failed holds nothing of the batch,
    // files written before it do: the caller cuts them back). The staged texts are forgotten.
    int WriteStaged();
    // Forgets what is staged, and the names it made pending or finished (the batch went back to the
    // queue, and what it wrote was cut back).
    void DropStaged();
    // Delivers the files finished by committed batches.
    void DeliverFinished();

    // Delivers the finished files and the pending one, if any, and empties the pending name. Returns
    // true when nothing was pending or the delivery succeeded.
    bool DeliverPending();

    // Delivers the receipt files an earlier pass left in the backup directory, oldest minute first: a
    // pass that did not end (a crash, a kill) leaves the file it was collecting, and otherwise only a
    // receipt of the same name, that is of the same type and minute, would ever take it on. One that a
    // killed pass had delivered already (linked into the download directory, not yet removed from the
    // backup directory) is only removed and recorded, not delivered twice. Temporary copies that an
    // earlier version left in the download directory (".NAME.tmpPID") are removed. Called before the
    // first receipt of a pass, under the pass lock; the pending name is left alone. Returns how many
    // were delivered; one that cannot be stays for the next pass (logged and recorded as any delivery).
    int DeliverLeftovers();

    const std::string& Pending() const { return pending_; }
    // Told the final path of each file delivered, or the pending name of one not delivered.
    std::function<void(std::string_view file, bool delivered)> onDelivery;
    int Delivered() const { return delivered_; }
    int DeliveryFailures() const { return failures_; }

  private:
    struct Staged {
        std::string name, text;
        std::vector<std::string> summaries;  // check-log lines
        int linesBefore = 0;                 // in the backup file before the batch
    };
    // Lines of the backup files this store wrote, by name, while they stay in the backup directory:
    // a batch that takes one on again counts on from there instead of reading it anew.
    std::map<std::string, int, std::less<>> linesWritten_;
    void Deliver();
    void Delivered(const std::string& source, const std::string& destination);
    bool AlreadyDelivered(const std::string& name);
    void RemoveTemporaries();
    void DeliverName(const std::string& name);
    void Finish(const std::string& name);

    std::vector<Staged> staged_;
    std::vector<std::string> finished_;  // in the order they were finished
    // pending_ and finished_ as the batch found them, for DropStaged
    std::string pendingBefore_;
    std::vector<std::string> finishedBefore_;

    const settings::Station& station_;
    const settings::MessageItem& item_;
    const platform::Clock& clock_;
    std::string pending_;
    int delivered_ = 0, failures_ = 0;
};

// Gives `source` the final form of `destination` (FinalName with the clock's second and millisecond)
// as a further name, and sets `destination` to it. A name that is taken is never replaced: the
// millisecond field counts on (0000 to 9999, then round) until a free name is found. The file is
// linked, not copied: the download directory never holds a temporary or a partly written file, and
// the new name is flushed to disk before this returns. Returns 0, or the error of the link (EXDEV when
// the backup and download directories lie on different file systems; logged by the caller).
int DeliverReceipt(std::string_view source, std::string& destination, const platform::Clock& clock);

}  // namespace download
