// The send pass's journal of lines sent, as a damaged or hand-edited file: log/upload-sent.log of a
// home holding one flat file. Loading must not fail on content; whatever the journal says of the file
// can only describe it (its identity and a part within its size); a note recorded afterwards must
// read back from disk as recorded, and forgetting it must leave no note of that file.
#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "upload/SentJournal.h"

namespace {

constexpr const char* kName = "sent_journal";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzHome home;
    static const std::string flat = [] {
        home.Write("upload/A.MFT", "line one\r\nline two\r\n");
        return home.File("upload/A.MFT");
    }();
    home.Write("log/upload-sent.log", fuzz::AsText(data, size));
    platform::FileStatus status;
    if (platform::StatNoFollow(flat, status) != 0) fuzz::Broken(kName, "the flat file has gone");

    upload::SentJournal journal(home.Path());
    if (journal.Load() != 0) fuzz::Broken(kName, "a journal that can be read did not load");
    if (auto part = journal.Sent(flat, status)) {
        if (!part->legacy && !(part->id == status.id))
            fuzz::Broken(kName, "a note of another file was taken");
        if (part->legacy && !part->whole) fuzz::Broken(kName, "an old-form note that is not whole");
    }

    upload::SentPart part;
    part.path = flat;
    part.id = status.id;
    part.bytes = 10;
    part.lines = 1;
    part.hash = upload::PrefixHash(upload::kPrefixHashStart, "line one\r\n");
    part.sentAt = "2026/05/06-09:00:00";
    if (journal.Record(part) == 0) {
        upload::SentJournal reread(home.Path());
        if (reread.Load() != 0) fuzz::Broken(kName, "the journal written does not load");
        auto back = reread.Sent(flat, status);
        if (!back || back->bytes != part.bytes || back->lines != part.lines || back->hash != part.hash ||
            back->whole || back->legacy)
            fuzz::Broken(kName, "the note recorded does not read back");
        if (reread.Forget(flat) == 0) {
            upload::SentJournal after(home.Path());
            if (after.Load() != 0) fuzz::Broken(kName, "the journal rewritten does not load");
            if (after.Sent(flat, status)) fuzz::Broken(kName, "a note forgotten is still there");
        }
    }
    return 0;
}
