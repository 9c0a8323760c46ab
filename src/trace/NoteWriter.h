#pragma once
// The evidence index's writes into its tables of version 3 (TraceTables.h), prepared once for all the
// batches of a pass; each call runs inside the caller's transaction. Only TraceIndex and the step
// that takes an older index forward use it.
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "trace/SqlStatement.h"
#include "trace/TraceIndex.h"

namespace trace {

class NoteWriter {
  public:
    explicit NoteWriter(sqlite3* db);

    // Called at the start of each transaction: ids learnt in one that was rolled back are gone.
    void Begin();
    // Notes a line sent. SQLITE_OK or the error.
    int Sent(const SentLine& l);
    // Notes a receipt stored (and delivered, when deliveredAs is given). SQLITE_OK or the error.
    int Receipt(const trace::Receipt& r);
    // Every receipt file collected under `backupName` and not delivered yet is now `deliveredPath`.
    // SQLITE_OK (also when there is none) or the error.
    int Deliver(std::string_view backupName, std::string_view deliveredPath);

  private:
    int Text(std::string_view value, std::int64_t& id);
    int Collected(const trace::Receipt& r, std::int64_t& id);
    int Key(const std::string& family, const Keys& keys, bool answered, std::int64_t& id, bool& added);
    int AddSent(const SentLine& l, std::int64_t key, std::int64_t n, std::int64_t file, std::int64_t code,
                std::optional<std::int64_t> head);
    int AddReceipt(const trace::Receipt& r, std::int64_t key, std::int64_t n, std::int64_t collected);
    static int Next(Statement& st, std::int64_t key, std::int64_t& n);

    Statement findText_, addText_, findKey_, addKey_, addNewKey_, answer_, nextSent_, nextReceipt_, addSent_,
        findCollected_, addCollected_, addReceipt_, pending_, deliver_;
    sqlite3* db_;
    std::string messageId_;  // the bytes of the line's MsgId, one buffer for all lines
    // of this transaction only: a rollback forgets ids
    std::map<std::string, std::int64_t, std::less<>> texts_;
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::int64_t> collected_;
};

}  // namespace trace
