// The receive pass's batch journal as a damaged or hand-edited file: log/receive-batch.log. Loading
// either reads it or sets it aside as damaged (the pass then goes on from the queue), and a batch
// noted afterwards must hold: once STORED, its messages and those carried over are known as stored
// when the journal is read again. Rolling back is not driven here: it cuts files of the backup
// directory, which the fuzz home does not keep apart from the journal.
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "download/ReceiveJournal.h"
#include "platform/FileSystem.h"

namespace {

constexpr const char* kName = "receive_journal";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzHome home;
    home.Write("log/receive-batch.log", fuzz::AsText(data, size));

    download::ReceiveJournal journal(home.Path());
    if (int loaded = journal.Load(); loaded == download::kJournalDamaged) {
        if (journal.SetAsideAs().empty() || !platform::FileExists(journal.SetAsideAs()))
            fuzz::Broken(kName, "a damaged journal was not set aside");
        if (!journal.StoredIds().empty())
            fuzz::Broken(kName, "a damaged journal still names stored messages");
        platform::RemoveFile(journal.SetAsideAs());
    } else if (loaded != 0) {
        fuzz::Broken(kName, "a journal that can be read did not load");
    }
    std::vector<std::string> stored = journal.StoredIds();
    for (const std::string& id : stored)
        if (!id.empty() && !journal.Stored(id)) fuzz::Broken(kName, "a listed MsgId is not stored");
    if (journal.Stored("")) fuzz::Broken(kName, "an empty MsgId counts as stored");

    const std::string fresh = download::HexId(std::string(24, '\x5a'));
    // the messages carried over are MsgIds as a batch writes them (48 hex digits); junk read from the
    // file can match no message, whatever becomes of it
    std::vector<std::string> carried;
    for (const std::string& id : stored)
        if (carried.size() < 3 && id.size() == 48 &&
            id.find_first_not_of("0123456789ABCDEFabcdef") == std::string::npos)
            carried.push_back(id);
    if (journal.Prepare({{"PTRCV20261222122100.ENT", 7}}, {fresh}, carried) != 0 || journal.MarkStored() != 0)
        return 0;
    download::ReceiveJournal reread(home.Path());
    if (reread.Load() != 0) fuzz::Broken(kName, "the journal written does not load");
    if (!reread.Stored(fresh)) fuzz::Broken(kName, "a message of a STORED batch is not known");
    for (const std::string& id : carried)
        if (!reread.Stored(id)) fuzz::Broken(kName, "a message carried over was forgotten");
    return 0;
}
