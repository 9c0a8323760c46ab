/*
 * Sends the state text as a single datagram to the socket named in the environment, opening and
 * closing a socket of its own for each call.
 */
#include "platform/ServiceNotify.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include "platform/Environment.h"

namespace platform {

int NotifyServiceManager(std::string_view state) {
    std::optional<std::string> name = GetEnv("NOTIFY_SOCKET");
    if (!name || name->empty()) return 0;
    if (name->front() != '/' && name->front() != '@') return -EAFNOSUPPORT;  // vsock: not used here
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A name filling sun_path completely is accepted, since the length is passed explicitly and no
    // terminator is needed.
    if (name->size() > sizeof address.sun_path) return -ENAMETOOLONG;
    std::memcpy(address.sun_path, name->data(), name->size());
    // An abstract name starts with a zero byte, and its length counts exactly the bytes given.
    if (address.sun_path[0] == '@') address.sun_path[0] = '\0';
    socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name->size());

    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -errno;
    ssize_t sent = ::sendto(fd, state.data(), state.size(), MSG_NOSIGNAL,
                            reinterpret_cast<const sockaddr*>(&address), length);
    // Saved before close, which may change errno.
    int error = sent < 0 ? errno : 0;
    ::close(fd);
    return error ? -error : 1;
}

}  // namespace platform
