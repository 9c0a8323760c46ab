#pragma once
// The durable note of flat files whose every line went out but that could not be moved out of the
// upload directory: home + "log/upload-sent.log", one line per file,
//   full path \t size \t write time (seconds since 1970) \t time it was sent ("YYYY/MM/DD-hh:mm:ss")
// CR LF. A later pass sends no file noted here again (same path, size and write time); it only tries
// the move once more and forgets the note when the file has left. A file changed since (another size
// or write time) is a new file and is sent.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace upload {

struct SentFile {
    std::string path;
    std::uint64_t size = 0;
    std::time_t writeTime = 0;
    std::string sentAt;

    bool SameFile(const SentFile& other) const {
        return path == other.path && size == other.size && writeTime == other.writeTime;
    }
};

class SentJournal {
  public:
    // The journal of the station whose home is `homeDir` (with or without its trailing separator).
    explicit SentJournal(std::string_view homeDir);

    // Reads the journal; a missing file is an empty journal. Returns 0 or the read error (the journal
    // is then empty, and files may be sent again: duplicates, never losses).
    int Load();
    // True when the file is noted.
    bool Contains(const SentFile& file) const;
    // Notes a file, durably, before the call returns. Returns 0, EINVAL for a path holding a tab or a
    // line end (its line could not be read back), or the write error.
    int Add(const SentFile& file);
    // Forgets a file and rewrites the journal atomically. Returns 0 or the write error.
    int Remove(const SentFile& file);

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
    std::vector<SentFile> files_;
};

}  // namespace upload
