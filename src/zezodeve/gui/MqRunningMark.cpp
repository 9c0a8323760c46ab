/*
 * Opens a local message socket and, whenever the event loop finds it readable, empties it and
 * passes on the wParam of each WM_MQ_RUNNING message.
 */
#include "zezodeve/gui/MqRunningMark.h"

#include <QSocketNotifier>

#include "zezodeve/gui/MqRunningMessage.h"

namespace zezodeve {

MqRunningMark::MqRunningMark(std::string socketPath, std::function<void(std::uintptr_t)> onMessage,
                             QObject* parent)
    : QObject(parent), socketPath_(std::move(socketPath)), onMessage_(std::move(onMessage)) {
    openResult_ = receiver_.Open(socketPath_);
    if (openResult_ != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(receiver_.Descriptor(), QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &MqRunningMark::TakeWaiting);
}

MqRunningMark::~MqRunningMark() {
    // The notifier watches the receiver's descriptor, so it has to go before Close gives that up.
    notifier_.reset();
    receiver_.Close();
}

void MqRunningMark::TakeWaiting() {
    for (;;) {
        bool dropped = false;
        std::optional<platform::LocalMessage> m = receiver_.Take(&dropped);
        // A dropped message yields no value either, but more may be waiting behind it, so the loop
        // ends only when nothing was taken or dropped.
        if (!m && !dropped) return;
        if (m && m->message == WM_MQ_RUNNING) onMessage_(m->wParam);
    }
}

}  // namespace zezodeve
