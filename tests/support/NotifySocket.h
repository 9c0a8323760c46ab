#pragma once
// A datagram socket bound where a service manager (systemd) listens for its services' notifications,
// at a path or an abstract name ("@..."), to receive what a program tells it.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace testing_support {

class NotifySocket {
  public:
    explicit NotifySocket(const std::string& name) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (name.size() > sizeof address.sun_path) return;
        std::memcpy(address.sun_path, name.data(), name.size());
        if (name[0] == '@') address.sun_path[0] = '\0';
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address),
                        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size())) == 0;
    }
    ~NotifySocket() { ::close(fd_); }
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;

    bool Bound() const { return bound_; }
    // The next datagram; empty when none came within `ms`.
    std::string Receive(int ms = 60000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return {};
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
    // Datagrams until one holds `text`; all of them joined by blank lines ("" when it never came).
    std::string ReceiveUntil(const std::string& text, int ms = 60000) {
        std::string all;
        for (;;) {
            std::string one = Receive(ms);
            if (one.empty()) return {};
            all += one + "\n\n";
            if (one.find(text) != std::string::npos) return all;
        }
    }

  private:
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace testing_support
