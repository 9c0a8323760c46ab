#pragma once
// The evidence index: home + "trace.db", SQLite in WAL mode (doc/formats.md gives its tables and
// their migrations). For every line the send pass committed on the queue: its flat file, line number,
// message type, key numbers, MsgId and put time; for every receipt the receive pass stored: its key
// numbers, kind, the receipt file and the line within it, and where that file was delivered.
//
// The index is evidence beside the station's files, never in place of them: losing it loses nothing
// (Rebuild makes it again from those files), so no failure of it ends a pass. It holds no PIN, no
// password and no message body: only the key numbers of a line or receipt.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace trace {

// The two key numbers of a line and of the receipts that answer it (message::ReceiptKeyField, in the
// type's order), trailing blanks cut.
struct Keys {
    std::string first, second;
    bool operator==(const Keys&) const = default;
};

struct SentLine {
    std::string file;    // the flat file's name (GBK), without its directory
    int line = 0;        // 1 for the file's first line
    std::string family;  // "MFT", "ENT", "TRN", "COP": what its receipts are answered by
    std::string code;    // the header's message type: "ENT101"
    Keys keys;
    std::string msgId;    // hex of MQ's 24 bytes; empty when unknown (a rebuilt index)
    std::string putTime;  // "YYYY/MM/DD-hh:mm:ss"
    bool operator==(const SentLine&) const = default;
};

struct Receipt {
    std::string family;  // of the line it answers
    std::string kind;    // "201", "301", "901"
    Keys keys;
    std::string time;         // the data centre's time of the receipt, "YYYYMMDDhhmmss"
    std::string file;         // the receipt file in the backup directory: "PTRCV20261222101000.ENT"
    int line = 0;             // within that file, 1 for the first
    std::string deliveredAs;  // the delivered file's path; empty while not delivered
    bool operator==(const Receipt&) const = default;
};

// One line sent and the receipts whose key numbers are its own.
struct LineChain {
    SentLine sent;
    std::vector<Receipt> receipts;  // oldest first
    bool operator==(const LineChain&) const = default;
};

struct Chain {
    std::vector<LineChain> lines;    // by put time, then file and line
    std::vector<Receipt> unmatched;  // receipts of the key that no line of the index answers
    bool Empty() const { return lines.empty() && unmatched.empty(); }
    bool operator==(const Chain&) const = default;
};

// MQ's binary MsgId as the index and the receive journal write it: hex, upper case; empty for MQMI_NONE.
std::string MessageIdText(std::string_view messageId);

// The text of a result of the index's operations.
std::string ErrorText(int rc);

// Results besides SQLite's own codes.
inline constexpr int kTraceOk = 0;
inline constexpr int kTraceNotOpen = -1;

class NoteWriter;  // the writes of an open index, prepared once

class TraceIndex {
  public:
    // The index of the station whose home is `homeDir` (with or without its trailing separator).
    explicit TraceIndex(std::string_view homeDir);
    ~TraceIndex();
    TraceIndex(const TraceIndex&) = delete;
    TraceIndex& operator=(const TraceIndex&) = delete;

    // Opens the index, creating it or taking its tables to the current version (an index of version 4
    // or older is rewritten into the current tables then: a big one takes a while). One that SQLite finds
    // corrupt, or of a version newer than this program knows, is set aside as "trace.db.bad-<time>"
    // and a new empty one is made, marked as wanting a rebuild; `problem` then tells what happened
    // (for the caller's day log). Returns kTraceOk or SQLite's code (the index then stays closed and
    // every later call returns kTraceNotOpen).
    int Open(std::string* problem = nullptr);
    bool IsOpen() const { return db_ != nullptr; }
    const std::string& Path() const { return path_; }

    // Notes the lines of one committed batch, in one transaction. Returns kTraceOk or the error.
    int NoteSent(const std::vector<SentLine>& lines);
    // Notes the receipts of one stored batch (deliveredAs is taken as given) and the digests of the
    // signed bytes of its messages, in one transaction. Returns kTraceOk or the error.
    int NoteReceipts(const std::vector<Receipt>& receipts, const std::vector<std::string>& digests = {});
    // True when a message whose signed bytes have the digest `digest` was stored before (a replay).
    // False too when the index is not open: a replay may then be delivered again, nothing is lost.
    bool KnowsDigest(std::string_view digest) const;
    // Notes that the receipt file now delivered as `deliveredPath` was collected under `backupName`:
    // every receipt of that name not yet delivered takes it. Flushed to disk with the next note, or
    // when the index is closed, not by itself. Returns kTraceOk or the error.
    int NoteDelivery(std::string_view backupName, std::string_view deliveredPath);

    // The chain of a key number (either of a line's two) or of a flat file's name, from the lines put
    // at or after `since` ("YYYY/MM/DD", empty: all). An unknown key gives an empty chain.
    Chain Find(std::string_view keyOrFile, std::string_view since = {}) const;
    // Calls `each` with every line put before `putBefore` ("YYYY/MM/DD-hh:mm:ss") that no receipt
    // answers yet, by put time, then file and line (a put time kept as text, not being a real time,
    // after all others), one at a time as the index gives them: the memory taken is the same for ten
    // lines as for a million. `each` returns false to stop there. Returns kTraceOk, kTraceNotOpen,
    // SQLITE_MISUSE when `putBefore` is not a real time, or SQLite's error.
    int EachMissing(std::string_view putBefore, const std::function<bool(const SentLine&)>& each) const;
    // The same lines gathered in one list, for a caller that wants them all at once (a small index).
    std::vector<SentLine> Missing(std::string_view putBefore) const;

    // True when the index was made anew in place of a damaged one and not rebuilt since.
    bool WantsRebuild() const;
    // Empties every table (before a rebuild), and clears the rebuild mark. Returns kTraceOk or the
    // error.
    int Clear();

    // The current version of the tables (PRAGMA user_version).
    static constexpr int kSchemaVersion = 5;

  private:
    int OpenFile();
    int SetAside(std::string* problem, std::string_view why);
    int Migrate();
    int Delivery(std::string_view backupName, std::string_view deliveredPath);
    void FlushDeliveries();
    NoteWriter& OurWriter();
    int Exec(const char* sql) const;
    int Fail(int rc) const;

    std::string path_;
    sqlite3* db_ = nullptr;
    std::unique_ptr<NoteWriter> writer_;  // made at the first write
    struct Queries;
    mutable std::unique_ptr<Queries> queries_;  // made at the first Find
    bool deliveriesUnflushed_ = false;          // a delivery noted since the last flush of the WAL
};

}  // namespace trace
