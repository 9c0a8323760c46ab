#pragma once
// The durable note of what went out of flat files that are still in the upload directory: home +
// "log/upload-sent.log". A file stays there after lines of it were sent when it changed while a pass
// read it (a producer still writing) or when its move to the backup directory failed; the next pass
// sends only what follows the part noted, and a file whose every byte is noted only moves.
//
// A note belongs to one file, not to a name: it holds the file's identity (device, inode, birth time)
// and a hash of the bytes sent, so a file replaced under the same name (removed and written anew,
// renamed over, truncated and rewritten) is not taken for the one noted and is sent whole. A note
// whose file has gone or been replaced is stale and is dropped.
//
// One line per note, CR LF, fields joined by tabs (doc/formats.md); a later line for the same path
// replaces an earlier one, so a note is updated by one durable append.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileStatus.h"

namespace upload {

// What went out of one file: its first `bytes` bytes, which hold `lines` lines (the last sent line's
// line feed included), hashed as PrefixHash gives.
struct SentPart {
    std::string path;
    platform::FileIdentity id;
    std::uint64_t bytes = 0;
    int lines = 0;
    std::uint64_t hash = 0;
    // The file was sent to its end and recorded "上载成功"; it only waits for its move.
    bool whole = false;
    std::string sentAt;  // "YYYY/MM/DD-hh:mm:ss" of the pass that sent the last of them
    // A note of the earlier form (path, size, write time, sent whole): no identity and no hash; it
    // stands for a file of that path with that size and write time, sent to its end (`whole`).
    bool legacy = false;
    std::time_t legacyWriteTime = 0;
};

// The hash of the bytes sent: 64-bit FNV-1a, carried on piece by piece from kPrefixHashStart.
inline constexpr std::uint64_t kPrefixHashStart = 14695981039346656037ull;
inline std::uint64_t PrefixHashStep(std::uint64_t hash, unsigned char byte) {
    return (hash ^ byte) * 1099511628211ull;
}
std::uint64_t PrefixHash(std::uint64_t hash, std::string_view bytes);

class SentJournal {
  public:
    // The journal of the station whose home is `homeDir` (with or without its trailing separator).
    explicit SentJournal(std::string_view homeDir);

    // What Load found besides the notes it took.
    struct Damage {
        int oldForm = 0;         // notes of the earlier form: taken for none, so no line is skipped
        int unreadable = 0;      // lines that are no note (a line a crash cut short at the end aside)
        std::string setAsideAs;  // the damaged journal kept under this name (empty: not set aside)
        int setAsideError = 0;   // why it could not be set aside or written anew
    };

    // Reads the journal; a missing file is an empty journal. A note of the earlier form (path, size,
    // write time: no identity, no hash) never lets a line be skipped. A journal holding lines that
    // are no note was damaged (or edited by hand): it is set aside as "upload-sent.log.bad-"
    // YYYYmmddHHMMSS (`stamp`) and written anew from the notes that could be read. Returns 0 or the
    // read error (the journal is then empty, and lines may be sent again: duplicates, never losses);
    // `damage`, when given, tells what was passed over.
    int Load(std::string_view stamp = {}, Damage* damage = nullptr);

    // What was sent of the file now at `path` with `status`, or nothing when no note is for this very
    // file (another identity, or a legacy note of another size or write time). The caller still checks
    // that the file's first `bytes` bytes hash to `hash` (not for a legacy note) before it skips them.
    std::optional<SentPart> Sent(std::string_view path, const platform::FileStatus& status) const;

    // Notes what was sent of a file, replacing its earlier note, durably before the call returns.
    // Returns 0, EINVAL for a path holding a tab or a line end (its line could not be read back), or
    // the write error (the earlier note, if any, then still holds).
    int Record(const SentPart& part);

    // Drops the note of `path`, if any, and rewrites the journal atomically. Returns 0 or the write
    // error.
    int Forget(std::string_view path);

    // Drops every note whose file has gone or now has another identity, rewriting the journal when one
    // was dropped. Returns the number dropped, or the negative write error.
    int DropStale();

    // The same notes kept elsewhere (the progress queue): the journal then only holds them in memory.
    // Replaces the notes with those of `notes`, one note's text each (lines that are no note are
    // passed over; of two for one path the later wins).
    void Adopt(const std::vector<std::string>& notes);
    // Drops, in memory, every note whose path is not a file directly inside one of `dirs` (each
    // ending with its separator) and returns those paths: a journal's paths are not trusted to name
    // files of the station.
    std::vector<std::string> KeepOnlyInside(const std::vector<std::string>& dirs);
    // Takes `part` as the note of its path / drops the note of `path`, in memory only.
    void Remember(const SentPart& part);
    void Drop(std::string_view path);
    // The paths of the notes DropStale would drop.
    std::vector<std::string> StalePaths() const;
    bool Holds(std::string_view path) const;
    // One note as the journal writes it, without its line end.
    static std::string NoteText(const SentPart& part);

    const std::string& Path() const { return path_; }

    // Writes the journal anew, atomically, from the notes held. 0 or the write error.
    int Rewrite();

  private:
    std::string path_;
    std::vector<SentPart> parts_;  // one per path
    bool cut_ = false;             // the file ends in a line without its line end
    std::size_t whole_ = 0;        // then: the bytes before that line, all written whole
};

}  // namespace upload
