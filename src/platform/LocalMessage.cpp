/*
 * Carries messages as single datagrams over a Unix socket file. The sender uses a new socket for
 * each post, while the receiver keeps one bound from Open to Close. Take reads one datagram,
 * checks the user id the kernel attached to it, and only then hands the text to
 * DecodeLocalMessage. Neither sending nor taking waits.
 */
#include "platform/LocalMessage.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

bool SocketAddress(std::string_view path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The strict limit keeps one zero byte from the memset as terminator: with a sun_path of 108
    // bytes, a path may have 107.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

}  // namespace

int PostLocalMessage(std::string_view path, const LocalMessage& m) {
    sockaddr_un address;
    if (!SocketAddress(path, address)) return ENAMETOOLONG;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    std::string text = EncodeLocalMessage(m);
    int error = 0;
    // With MSG_DONTWAIT a full receiver queue is reported as an error instead of holding up the
    // sender.
    if (::sendto(fd, text.data(), text.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&address),
                 sizeof address) < 0)
        error = errno;
    ::close(fd);
    return error;
}

LocalMessageReceiver::~LocalMessageReceiver() {
    Close();
}

int LocalMessageReceiver::Open(std::string_view path) {
    Close();
    sockaddr_un address;
    if (!SocketAddress(path, address)) return ENAMETOOLONG;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return errno;
    // SO_PASSCRED makes the kernel attach the sender's credentials; without them Take would drop
    // every datagram.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    std::string file(path);
    struct stat st;
    // bind refuses a name that exists, so an old socket file must go first; lstat and the type
    // test spare regular files and links.
    if (::lstat(file.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(file.c_str());
    // the file is born private: nobody but its owner may post to it
    mode_t old = ::umask(0077);
    int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // Kept here because the close below may overwrite errno.
    int error = errno;
    ::umask(old);
    if (bound != 0) {
        ::close(fd);
        return error;
    }
    fd_ = fd;
    path_ = file;
    return 0;
}

void LocalMessageReceiver::Close() {
    // path_ is set together with fd_, so after a failed Open there is no file to unlink.
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(path_.c_str());
    fd_ = -1;
    path_.clear();
}

std::optional<LocalMessage> LocalMessageReceiver::Take(bool* dropped) {
    if (dropped) *dropped = false;
    if (fd_ < 0) return {};
    char text[128];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    // Room for 127 bytes; the longest encoded message with 64-bit parameters has 10 + 1 + 20 + 1 +
    // 20 = 52. Anything cut off sets MSG_TRUNC and is refused below.
    iovec io{text, sizeof text - 1};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    ssize_t n = ::recvmsg(fd_, &header, MSG_DONTWAIT);
    if (n < 0) return {};
    // Stays false when no credentials arrive, so such a datagram is dropped too.
    bool trusted = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c != nullptr; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_CREDENTIALS) continue;
        ucred sender;
        std::memcpy(&sender, CMSG_DATA(c), sizeof sender);
        trusted = sender.uid == ::geteuid() || sender.uid == 0;
    }
    std::optional<LocalMessage> m;
    if (trusted && (header.msg_flags & MSG_TRUNC) == 0)
        m = DecodeLocalMessage(std::string_view(text, static_cast<std::size_t>(n)));
    if (!m && dropped) *dropped = true;
    return m;
}

}  // namespace platform
