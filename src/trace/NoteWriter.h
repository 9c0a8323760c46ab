#pragma once
// The evidence index's writes into its current tables (TraceTables.cpp), prepared once for all the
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
    // Writes what the calls since Begin left in memory (the runs of key ids of files and first keys).
    // Called before the transaction commits. SQLITE_OK or the error.
    int Finish();
    // Every receipt file collected under `backupName` and not delivered yet is now `deliveredPath`.
    // SQLITE_OK (also when there is none) or the error.
    int Deliver(std::string_view backupName, std::string_view deliveredPath);

  private:
    // A row of `keys` as this transaction knows it, and the number the next row of each side under it
    // takes, once known.
    struct KeyRow {
        std::int64_t id = 0;
        bool answered = false;
        std::optional<std::int64_t> next[2];  // [0] of `sent`, [1] of `receipt`
    };
    // A key's numbers in the form `keys` names them: family and first key by their ids in `text`.
    template <typename Text>
    struct KeyName {
        std::int64_t family, first;
        Text second;
    };
    struct KeyNameLess {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            if (a.family != b.family) return a.family < b.family;
            if (a.first != b.first) return a.first < b.first;
            return std::string_view(a.second) < std::string_view(b.second);
        }
    };

    // Rows of `keys` met by one text (a file's lines, a first key's numbers) mostly take ids one
    // after the other: instead of an index entry a row, `table` keeps runs of ids (first..last) per
    // text, which a query reads as ranges of ids, checking each row found.
    class Runs {
      public:
        Runs(sqlite3* db, const std::string& table, const std::string& column);
        // Makes the runs of `text` hold `id`. SQLITE_OK or the error.
        int Add(std::int64_t text, std::int64_t id);
        int Finish();
        void Forget() { runs_.clear(); }

      private:
        struct Run {
            std::int64_t first = 0, last = 0;
            bool changed = false;
        };
        Statement find_, put_;
        std::map<std::int64_t, Run> runs_;  // the run each text last had an id added to
    };

    int Text(std::string_view value, std::int64_t& id);
    // A row of `receipt_file` and the time its receipts count from (none: they keep their own).
    struct CollectedRow {
        std::int64_t id = 0;
        std::optional<std::int64_t> base;
    };
    int Collected(const trace::Receipt& r, CollectedRow& row);
    int Key(const std::string& family, const Keys& keys, bool answered, KeyRow*& row);
    template <typename Add>  // int add(std::int64_t n)
    int Numbered(KeyRow& row, int side, const Add& add);
    int AddSent(const SentLine& l, std::int64_t key, std::int64_t n, std::int64_t file, std::int64_t code,
                std::optional<std::int64_t> head, std::optional<std::int64_t> put);
    int PutFrom(std::int64_t file, std::int64_t& put);
    int AddReceipt(const trace::Receipt& r, std::int64_t key, std::int64_t n, const CollectedRow& collected);
    static int Next(Statement& st, std::int64_t key, std::int64_t& n);

    Statement findText_, addText_, findKey_, addKey_, answer_, nextSent_, nextReceipt_, addSent_, findBase_,
        addBase_, findCollected_, addCollected_, addReceipt_, pending_, deliver_;
    sqlite3* db_;
    std::string messageId_;  // the bytes of the line's MsgId, one buffer for all lines
    // Of this transaction only: a rollback forgets ids, and another process may write between two.
    // A batch's lines mostly share their texts, and the lines of a file sent again their keys.
    std::map<std::string, std::int64_t, std::less<>> texts_;
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, CollectedRow> collected_;
    std::map<KeyName<std::string>, KeyRow, KeyNameLess> keys_;
    std::map<std::int64_t, std::int64_t> bases_;  // file -> its first put
    Runs fileRuns_, firstKeyRuns_;
};

}  // namespace trace
