#pragma once
// Listens for WM_MQ_RUNNING while the MQ configuration dialog is open and hands each message's wParam
// to the dialog on its own thread.
#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/LocalMessage.h"

class QSocketNotifier;

namespace zezodeve {

class MqRunningMark final : public QObject {
    Q_OBJECT

  public:
    // Listens at `socketPath`; `onMessage` receives the wParam of every WM_MQ_RUNNING.
    MqRunningMark(std::string socketPath, std::function<void(std::uintptr_t)> onMessage,
                  QObject* parent = nullptr);
    ~MqRunningMark() override;

    // 0 when listening, else the error of opening the socket (the dialog works without the mark).
    int OpenResult() const { return openResult_; }
    const std::string& SocketPath() const { return socketPath_; }

  private:
    void TakeWaiting();

    std::string socketPath_;
    std::function<void(std::uintptr_t)> onMessage_;
    platform::LocalMessageReceiver receiver_;
    std::unique_ptr<QSocketNotifier> notifier_;
    int openResult_ = 0;
};

}  // namespace zezodeve
