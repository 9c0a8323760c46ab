#pragma once
// Window messages between programs of one machine, where there are no windows to post them to: a
// receiver listens on a datagram socket file, and a sender posts the message number and its two
// parameters to that file. Only programs of the receiver's own user (or root) can reach it: the
// socket file is private to its owner and every datagram's sender is checked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

struct LocalMessage {
    unsigned message = 0;
    std::uintptr_t wParam = 0;
    std::uintptr_t lParam = 0;
};

// The datagram text of a message: "message wParam lParam" in decimal.
std::string EncodeLocalMessage(const LocalMessage& m);
// The message of a datagram text; nothing when it is not three decimal numbers.
std::optional<LocalMessage> DecodeLocalMessage(std::string_view text);

// Posts a message to the receiver at `path` and returns at once. Returns 0 or the error
// (ENOENT / ECONNREFUSED: nobody listens there; ENAMETOOLONG: the path is too long for a socket).
int PostLocalMessage(std::string_view path, const LocalMessage& m);

class LocalMessageReceiver {
  public:
    LocalMessageReceiver() = default;
    LocalMessageReceiver(const LocalMessageReceiver&) = delete;
    LocalMessageReceiver& operator=(const LocalMessageReceiver&) = delete;
    // Closes the socket and removes its file.
    ~LocalMessageReceiver();

    // Listens at `path` (a socket file left by an ended receiver is replaced). Returns 0 or the error.
    int Open(std::string_view path);
    void Close();
    // The socket to watch for readability; -1 when not open.
    int Descriptor() const { return fd_; }
    // Takes the next waiting datagram without blocking. Nothing when none waits; a datagram from
    // another user or that is not a message is taken and dropped, and `dropped` says so.
    std::optional<LocalMessage> Take(bool* dropped = nullptr);

  private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace platform
