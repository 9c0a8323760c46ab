// What `status` reads of the passes, as damaged or hand-edited files: run/send.last and
// run/receive.last (how each kind of pass last ended) and the text of a held pass lock. The input is
// split at its first two NUL bytes into the three files. An outcome read must be one of its results
// with one-line texts; the holder's line never holds a line end.
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "FuzzCheck.h"
#include "FuzzHome.h"
#include "log/PassOutcome.h"
#include "platform/PassLock.h"

namespace {

constexpr const char* kName = "pass_state";

std::string_view Part(std::string_view& rest) {
    std::size_t end = rest.find('\0');
    std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return part;
}

void CheckOutcome(const fuzz::FuzzHome& home, platform::PassKind kind) {
    logs::PassOutcome out;
    int read = logs::ReadPassOutcome(home.Path(), kind, out);
    if (read != 0 && read != logs::kNoPassOutcome && read != logs::kPassOutcomeUnreadable)
        fuzz::Broken(kName, "an outcome read gave an unknown result");
    if (read != 0) return;
    if (out.result != logs::PassResult::Ok && out.result != logs::PassResult::Faults &&
        out.result != logs::PassResult::Failed)
        fuzz::Broken(kName, "an outcome of no known result");
    for (const std::string* text : {&out.started, &out.ended, &out.program, &out.summary})
        if (text->find_first_of("\r\n") != std::string::npos)
            fuzz::Broken(kName, "an outcome text holds a line end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FuzzHome home;
    // the lock is held through a descriptor of this program's own, so the text beside it is read as
    // the line of a running pass
    static const int lockFd = [] {
        home.Write("run/send.lock", "");
        int fd = ::open(platform::PassLockPath(home.Path(), platform::PassKind::Send).c_str(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) fuzz::Broken(kName, "cannot hold the lock");
        return fd;
    }();

    std::string_view rest = fuzz::AsText(data, size);
    home.Write("run/send.last", Part(rest));
    home.Write("run/receive.last", Part(rest));
    if (::ftruncate(lockFd, 0) != 0 ||
        ::pwrite(lockFd, rest.data(), rest.size(), 0) != static_cast<ssize_t>(rest.size()))
        fuzz::Broken(kName, "cannot write the lock's text");

    CheckOutcome(home, platform::PassKind::Send);
    CheckOutcome(home, platform::PassKind::Receive);
    std::string holder;
    if (!platform::PassLockHeld(platform::PassLockPath(home.Path(), platform::PassKind::Send), holder))
        fuzz::Broken(kName, "a lock held is not seen as held");
    if (holder.find('\n') != std::string::npos) fuzz::Broken(kName, "the holder's line holds a line end");
    return 0;
}
