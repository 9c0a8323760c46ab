/*
 * Takes a home's lock for one kind of pass and turns a refusal into a day-log line, worded for a
 * send or a receive pass. The lock object is the caller's, and only a result of 0 lets the pass
 * run.
 */
#include "upload/PassTurn.h"

#include "log/HVLog.h"
#include "platform/FileSystem.h"

namespace upload {

int TakePassTurn(const settings::Station& station, platform::PassKind kind, int waitMs,
                 platform::PassLock& lock, std::string& holder) {
    // Cleared first, so that a holder left from an earlier call is never reported; when it stays
    // empty, the log names the lock file's path instead.
    holder.clear();
    const std::string path = platform::PassLockPath(station.HomeDir, kind);
    int r = lock.Acquire(path, waitMs, &holder);
    if (r == 0) return 0;
    const bool send = kind == platform::PassKind::Send;
    const char* module = station.LogModuleName.c_str();
    if (r == platform::kPassLockHeld)
        HVLog(module,
              send ? "另一个发送过程正在运行（%s），本次发送不进行"
                   : "另一个接收过程正在运行（%s），本次接收不进行",
              holder.empty() ? path.c_str() : holder.c_str());
    else
        HVLog(
            module,
            send ? "ERR: 无法取得运行锁%s：%s，本次发送不进行" : "ERR: 无法取得运行锁%s：%s，本次接收不进行",
            path.c_str(), platform::ErrorText(r).c_str());
    return r;
}

}  // namespace upload
