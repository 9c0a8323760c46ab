#pragma once
// One copy of a secret (the card PIN) for the whole process. The settings are copied into every pass
// and every dialog; a std::string would copy the PIN's bytes each time and leave them in freed memory.
// A Secret's copies share one buffer instead: copying it copies no byte, and the bytes are wiped
// (platform::Wipe) when the last holder lets go, when the holder gets a new value, or on Wipe().
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Secret {
  public:
    Secret() = default;
    // Takes the bytes of `text` into a buffer of its own and wipes `text`.
    explicit Secret(std::string&& text) { *this = std::move(text); }

    // A new value in a new buffer; the other holders of the old one keep it. `text` is wiped.
    Secret& operator=(std::string&& text);
    void Assign(std::string_view text);

    // Wipes the shared bytes: every holder of this buffer sees an empty secret from now on.
    void Wipe();

    std::string_view View() const { return buffer_ ? std::string_view(buffer_->text) : std::string_view(); }
    bool Empty() const { return View().empty(); }
    std::size_t Size() const { return View().size(); }

    bool operator==(const Secret& other) const { return View() == other.View(); }
    bool operator==(std::string_view text) const { return View() == text; }

  private:
    // The bytes go with the buffer only after they are overwritten.
    struct Buffer {
        explicit Buffer(std::string_view t) : text(t) {}
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;
        ~Buffer();
        std::string text;
    };
    std::shared_ptr<Buffer> buffer_;
};

}  // namespace platform
