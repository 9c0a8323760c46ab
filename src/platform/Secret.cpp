/*
 * Keeps a secret in a shared buffer that assignment replaces and Wipe() overwrites in place.
 */
#include "platform/Secret.h"

#include "platform/Wipe.h"

namespace platform {

Secret::Buffer::~Buffer() {
    platform::Wipe(text);
}

Secret& Secret::operator=(std::string&& text) {
    // Buffer copies from a view, so the wipe of `text` must follow.
    buffer_ = std::make_shared<Buffer>(text);
    platform::Wipe(text);
    return *this;
}

void Secret::Assign(std::string_view text) {
    buffer_ = std::make_shared<Buffer>(text);
}

void Secret::Wipe() {
    if (buffer_) platform::Wipe(buffer_->text);
}

}  // namespace platform
