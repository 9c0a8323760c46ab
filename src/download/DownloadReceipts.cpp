#include "download/DownloadReceipts.h"

#include <new>
#include <string>

#include "download/Quarantine.h"
#include "download/ReceiptStore.h"
#include "download/ReceivedMessage.h"
#include "log/HVLog.h"
#include "log/ProcessRecord.h"
#include "log/TimeText.h"
#include "platform/StringFormat.h"
#include "transport/Transport.h"

namespace download {
namespace {

constexpr const char* kProfile = "ENT201";

class ReceivePass {
  public:
    ReceivePass(const settings::Station& station, const settings::MessageItem& item,
                ReceiveServices& services, ReceiveSummary& summary)
        : station_(station),
          module_(station.LogModuleName),
          item_(item),
          services_(services),
          summary_(summary),
          store_(station, item, services.clock) {
        store_.onDelivery = services.onDelivery;
    }

    void Run(std::string& buffer) {
        std::string signType;
        // A SignType that cannot be read means: verify.
        if (services_.transport.ExpGetConfigValue(kProfile, "SignType", signType, 2) != 0)
            signType.assign(1, '1');
        HVLog(transport::kExpLogModule, "验签配置为[%s]", signType.c_str());
        HVLog(transport::kExpLogModule, "******************* 开始下载文件 ******************* ");
        store_.DeliverLeftovers();
        RemoveQuarantineTemporaries(module_, QuarantineDirectory(item_.BackupDir));

        for (int n = 1;; ++n) {
            if (services_.stopRequested && services_.stopRequested()) {
                Log("收到停止请求，本次下载到此结束，其余回执留在队列中");
                break;
            }
            // the buffer keeps room for the terminator the message text ends with
            int r = services_.transport.ExpReceiveData(buffer, kReceiveCapacity - 1, kProfile, 1);
            if (r == 1) {
                Log("---------------------------");
                Log("队列中无数据了, rtn=[%d]", r);
                break;
            }
            Log("----------- 下载第 [%d]条回执消息 -----------", n);
            if (r < 0) {
                Log("ERR: 从队列中接收数据出错！");
                summary_.receiveFailed = true;
                break;
            }
            ++summary_.received;
            ReceivedMessage message;
            message.raw = std::move(buffer);
            buffer.clear();
            if (Poisoned()) {
                if (!KeepPoisoned(message)) break;
                continue;
            }
            if (r == transport::kReceivedTooLarge) {
                if (!KeepOversize(message)) break;
                continue;
            }
            Log("成功接收消息, rtn=[%d]", r);
            Log("下载回执：[%.*s]", static_cast<int>(message.Text().size()), message.Text().data());
            if (!Keep(message, signType)) break;
        }
        store_.DeliverPending();
        summary_.delivered = store_.Delivered();
        summary_.deliveryFailures = store_.DeliveryFailures();
        services_.transport.ExpFreeTransport();
        HVLog(transport::kExpLogModule, "******************* 本次下载文件结束 *******************\n");
    }

  private:
    template <typename... Args>
    void Log(const char* format, Args... args) {
        HVLog(module_.c_str(), format, args...);
    }

    // Stores or quarantines one message, then takes it off the queue for good. False when the pass
    // must end: the message could not be kept (it is back on the queue) or the commit failed.
    bool Keep(ReceivedMessage& message, const std::string& signType) {
        int head = GetMessageHead(message, signType, services_.transport);
        if (head < 0) {
            Log("ERR: GetMessageHead return = [%d],failed due to no signature", head);
            // The station could not make the check (transport, password, port.cer): the receipt is
            // not at fault, and waits on the queue until the station is mended.
            bool notChecked = head == transport::kVerifyPasswordRefused ||
                              head == transport::kVerifyNoCertificate ||
                              (head == transport::kVerifyNoTransport && !message.signature.empty());
            if (notChecked) {
                Log("ERR: 回执签名无法检查（验签环境出错, ret=[%d]），回执留在队列中", head);
                return PutBack();
            }
            return Quarantine(message, Format("消息头或签名检查失败, ret=[%d]", head));
        }
        if (ParseMessageBlocks(message) != 0) {
            Log("ERR: 回执消息块长度超出消息，不予处理");
            return Quarantine(message, "消息块长度超出消息");
        }
        int saved = store_.SaveReceipt(message.messageType, message.Body());
        if (saved == kReceiptUnknownType)
            return Quarantine(message, Format("无效的回执类型[%s]", message.messageType.c_str()));
        if (saved != kReceiptStored) return PutBack();
        ++summary_.stored;
        return Commit();
    }

    // True when the message just taken had been backed out more often than the threshold: passes took
    // it and ended, or died, before its commit, and would go on doing so for ever. The threshold is
    // read only then, once a pass.
    bool Poisoned() {
        int count = services_.transport.ReceivedBackoutCount();
        if (count <= 0) return false;
        if (backoutLimit_ < 0) backoutLimit_ = ReadBackoutLimit();
        return count > backoutLimit_;
    }

    int ReadBackoutLimit() {
        std::string value;
        if (services_.transport.ExpGetConfigValue(kProfile, kBackoutThresholdKey, value, 8) != 0)
            return kDefaultBackoutThreshold;
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
            Log("ERR: %s的%s不是次数：[%s]，按%d次", kProfile, kBackoutThresholdKey, value.c_str(),
                kDefaultBackoutThreshold);
            return kDefaultBackoutThreshold;
        }
        return std::stoi(value);
    }

    bool KeepPoisoned(const ReceivedMessage& message) {
        int count = services_.transport.ReceivedBackoutCount();
        Log("ERR: 回执消息已%d次未能处理完就退回队列（超过%d次），不再重试", count, backoutLimit_);
        return Quarantine(message, Format("退回队列%d次", count), "回执消息多次处理失败，已隔离");
    }

    // A message of 4 MiB or more, which the receive buffer cannot hold: kept whole aside, so that the
    // receipts behind it are not blocked for ever.
    bool KeepOversize(const ReceivedMessage& message) {
        Log("ERR: 回执消息长度%zu字节，超过接收缓冲区%zu字节，不予处理", message.raw.size(),
            kReceiveCapacity);
        return Quarantine(message, Format("消息长度%zu字节超过接收缓冲区", message.raw.size()),
                          "回执消息超长，已隔离");
    }

    // Keeps the message raw in the quarantine, then commits. With `recordResult` a record line names
    // the quarantine file too, for a message the operator must look at.
    bool Quarantine(const ReceivedMessage& message, const std::string& why,
                    const char* recordResult = nullptr) {
        std::string path;
        if (KeepInQuarantine(module_, QuarantineDirectory(item_.BackupDir), message.raw, why, services_.clock,
                             &path) != 0)
            return PutBack();
        ++summary_.quarantined;
        if (recordResult) {
            std::string now = logs::FormatNow(services_.clock);
            logs::AppendProcessRecord(settings::LogContextOf(station_, services_.clock),
                                      logs::ProcessRecord{path, logs::kDownloadType, now, now, recordResult});
        }
        return Commit();
    }

    bool Commit() {
        if (services_.transport.ExpCommitReceive() == 0) return true;
        Log("ERR: 回执已保存，但未能从队列中取走，本次下载结束");
        return false;
    }

    bool PutBack() {
        services_.transport.ExpBackoutReceive();
        summary_.leftOnQueue = true;
        Log("ERR: 回执未能保存，已放回队列，本次下载结束");
        return false;
    }

    const settings::Station& station_;
    std::string module_;
    const settings::MessageItem& item_;
    ReceiveServices& services_;
    ReceiveSummary& summary_;
    ReceiptStore store_;
    int backoutLimit_ = -1;  // not read yet
};

}  // namespace

int DownloadReceipts(const settings::Station& station, settings::SystemSettings settings,
                     ReceiveServices& services, ReceiveSummary* summary) {
    std::string buffer;
    try {
        buffer.reserve(kReceiveCapacity);
    } catch (const std::bad_alloc&) {
        HVLog(station.LogModuleName.c_str(), "ERR: DownLoad Malloc Memory Error.");
        return kDownloadNoBuffer;
    }
    ReceiveSummary own;
    int index = station.DownloadItemIndex;
    if (index < 0 || index >= settings::kMaxItems) index = 0;
    ReceivePass(station, settings.Items[static_cast<std::size_t>(index)], services, summary ? *summary : own)
        .Run(buffer);
    return kDownloadDone;
}

}  // namespace download
