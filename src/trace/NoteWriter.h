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

    int Text(std::string_view value, std::int64_t& id);
    int Collected(const trace::Receipt& r, std::int64_t& id);
    int Key(const std::string& family, const Keys& keys, bool answered, KeyRow*& row);
    template <typename Add>  // int add(std::int64_t n)
    int Numbered(KeyRow& row, int side, const Add& add);
    int AddSent(const SentLine& l, std::int64_t key, std::int64_t n, std::int64_t file, std::int64_t code,
                std::optional<std::int64_t> head);
    int AddReceipt(const trace::Receipt& r, std::int64_t key, std::int64_t n, std::int64_t collected);
    static int Next(Statement& st, std::int64_t key, std::int64_t& n);

    Statement findText_, addText_, findKey_, addKey_, addNewKey_, answer_, nextSent_, nextReceipt_, addSent_,
        findCollected_, addCollected_, addReceipt_, pending_, deliver_;
    sqlite3* db_;
    std::string messageId_;  // the bytes of the line's MsgId, one buffer for all lines
    // Of this transaction only: a rollback forgets ids, and another process may write between two.
    // A batch's lines mostly share their texts, and the lines of a file sent again their keys.
    std::map<std::string, std::int64_t, std::less<>> texts_;
    std::map<std::tuple<std::int64_t, std::int64_t, std::int64_t>, std::int64_t> collected_;
    std::map<KeyName<std::string>, KeyRow, KeyNameLess> keys_;
};

}  // namespace trace
