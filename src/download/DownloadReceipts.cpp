#include "download/DownloadReceipts.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "download/Quarantine.h"
#include "download/ReceiptStore.h"
#include "download/ReceiveJournal.h"
#include "download/ReceivedMessage.h"
#include "download/ReceivingAhead.h"
#include "download/SignedDigest.h"
#include "log/HVLog.h"
#include "log/ProcessRecord.h"
#include "log/TimeText.h"
#include "message/HeadLayout.h"
#include "platform/FileSystem.h"
#include "platform/OutsideText.h"
#include "platform/StringFormat.h"
#include "settings/SpaceLimits.h"
#include "trace/ReceiptFacts.h"
#include "trace/TraceIndex.h"
#include "transport/Transport.h"

namespace download {
namespace {

constexpr const char* kProfile = "ENT201";
// SignType is read with room for more than its one character (see Run).
constexpr std::size_t kSignTypeRead = 16;

// How the taking of a batch ended.
enum class BatchEnd {
    Full,          // the batch size or the byte bound reached: more may wait
    QueueEmpty,    // no message waits
    Stopped,       // a stop was asked for: the batch taken so far is finished, the rest stays queued
    ReceiveError,  // a receive failed: what the batch took is back on the queue
    PutBack,       // a message cannot be kept: the batch goes back on the queue
};

// A message the batch keeps raw in the quarantine once it is written.
struct ToQuarantine {
    std::string raw, why;
    const char* recordResult = nullptr;  // a record naming the quarantine file, for the operator
};

// The header fields before the signature (version, reserved, file name, filler) as the log shows a
// message not yet verified, with the message's length.
std::string HeaderForLog(std::string_view text) {
    constexpr std::size_t kBeforeSignature = message::Span(message::HeadField::Signature).offset;
    std::string_view head = text.substr(0, std::min(text.size(), kBeforeSignature));
    return platform::OutsideTextForLog(head, kBeforeSignature) + Format("]，长度[%zu]字节", text.size());
}

class ReceivePass {
  public:
    ReceivePass(const settings::Station& station, const settings::MessageItem& item,
                ReceiveServices& services, ReceiveSummary& summary)
        : station_(station),
          module_(station.LogModuleName),
          item_(item),
          services_(services),
          summary_(summary),
          store_(station, item, services.clock),
          journal_(station.HomeDir),
          batchSize_(std::clamp(station.BatchSize, 1, settings::kMaxBatchSize)),
          trace_(station.HomeDir) {
        std::string problem;
        trace_.Open(&problem);
        if (!problem.empty()) Log("ERR: %s", problem.c_str());
        store_.onDelivery = [this, told = services.onDelivery](std::string_view file, bool delivered,
                                                               bool planned) {
            // a planned file's receipts know their path already; any other receipt of the collected
            // name is not in it
            if (delivered && !planned) trace_.NoteDelivery(trace::CollectedName(file), file);
            if (told) told(file, delivered);
        };
    }

    void Run(std::string& buffer) {
        std::string signType;
        // A SignType that cannot be read means: verify. It is read wider than its one character, so
        // that "yes" or "10" is seen whole and refused rather than cut to a value that turns the
        // check off.
        if (services_.transport.ExpGetConfigValue(kProfile, "SignType", signType, kSignTypeRead) != 0)
            signType.assign(1, '1');
        std::string shown = platform::OutsideTextForLog(signType, kSignTypeRead);
        HVLog(transport::kExpLogModule, "验签配置为[%s]", shown.c_str());
        HVLog(transport::kExpLogModule, "******************* 开始下载文件 ******************* ");
        bool signTypeValid = signType == "0" || signType == "1";
        if (!signTypeValid) {
            Log("ERR: 验签配置SignType=[%s]无效（只能是0或1），本次不接收回执", shown.c_str());
            HVLog(transport::kExpLogModule, "ERR: 验签配置SignType=[%s]无效（只能是0或1），本次不接收回执",
                  shown.c_str());
            summary_.refused = true;
        }
        if (signTypeValid && DownloadDirectoryAllowed() && Recover()) {
            // the buffer keeps room for the terminator the message text ends with
            ahead_.emplace(services_.transport, kProfile, kReceiveCapacity - 1, services_.stopRequested,
                           signType != "0");
            store_.DeliverLeftovers();
            RemoveQuarantineTemporaries(module_, QuarantineDirectory(item_.BackupDir));
            int n = 1, limit = batchSize_;
            for (bool more = true; more;) {
                if (OverSpaceLimit()) break;
                // the day log's entries of a batch go out once it is committed or put back, in one write
                logs::HeldEntries held;
                int first = n;
                BatchEnd end = TakeBatch(buffer, n, limit, signType);
                limit = batchSize_;
                if (end == BatchEnd::PutBack && taken_ > 1) {
                    // The messages before the one that cannot be kept are taken again, as a batch of
                    // their own, so that one receipt cannot hold back those ahead of it.
                    Log("ERR: 第[%d]条回执未能保存，本批回执已放回队列，先处理其前%d条", n - 1, taken_ - 1);
                    services_.transport.ExpBackout();
                    ahead_->Drop();
                    store_.DropStaged();
                    limit = taken_ - 1;
                    n = first;
                    continue;
                }
                if (end == BatchEnd::PutBack || end == BatchEnd::ReceiveError) {
                    if (end == BatchEnd::PutBack)
                        PutBack();
                    else
                        services_.transport.ExpBackout();
                    ahead_->Drop();
                    store_.DropStaged();
                    break;
                }
                more = Finish(end == BatchEnd::QueueEmpty) && end == BatchEnd::Full;
            }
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

    bool DownloadDirectoryAllowed() {
        std::string dir = item_.UpdownloadPath;
        while (dir.size() > 1 && dir.back() == platform::kPathSep) dir.pop_back();
        platform::FileInfo info;
        if (platform::StatFile(dir, info) != 0 || info.kind != platform::FileKind::Link) return true;
        std::string allow;
        if (services_.transport.ExpGetConfigValue(kProfile, kAllowLinkedDownloadKey, allow, 2) == 0 &&
            allow == "1")
            return true;
        for (const char* module : {module_.c_str(), transport::kExpLogModule})
            HVLog(module,
                  "ERR: "
                  "下载目录%s是符号链接，本次不下载，回执留在队列中（确需如此时在zez2a.ini的[%s]中设%s=1）",
                  item_.UpdownloadPath.c_str(), kProfile, kAllowLinkedDownloadKey);
        summary_.refused = true;
        return false;
    }

    // True (logged) when the quarantine or the logs hold their limit: what the queue sends would only
    // fill the disk, so the messages wait there. Measured before each batch.
    bool OverSpaceLimit() {
        for (const settings::SpaceUse& use :
             settings::MeasureSpace(station_, QuarantineDirectory(item_.BackupDir)))
            if (use.Over()) {
                Log("ERR: %s", settings::OverLimitText(use).c_str());
                summary_.refused = true;
                return true;
            }
        return false;
    }

    // What a killed pass left: a batch written only in part is cut back before anything is delivered.
    bool Recover() {
        if (int e = journal_.Load(); e == kJournalDamaged)
            Log("ERR: 下载批次记录%s已损坏，已另存为%s，按队列中的回执继续（回执可能重复，不会丢失）",
                journal_.Path().c_str(), journal_.SetAsideAs().c_str());
        else if (e != 0)
            Log("ERR: 读取下载批次记录%s出错：%s", journal_.Path().c_str(), platform::ErrorText(e).c_str());
        if (int e = journal_.RollBack(item_.BackupDir, StagingDirectory(item_.UpdownloadPath))) {
            Log("ERR: 上次下载未完成的批次无法撤回（%s：%s），本次不下载", journal_.Path().c_str(),
                platform::ErrorText(e).c_str());
            return false;
        }
        knownAtStart_ = journal_.StoredIds();
        return true;
    }

    // Takes up to `limit` messages (and at most a receive buffer of bodies) within one unit of work,
    // checking and staging each. `n` counts the messages of the pass.
    BatchEnd TakeBatch(std::string& buffer, int& n, int limit, const std::string& signType) {
        taken_ = 0;
        newIds_.clear();
        batchReceipts_.clear();
        batchDigests_.clear();
        seenIds_.clear();
        quarantine_.clear();
        staged_ = 0;
        std::size_t bytes = 0;
        while (taken_ < limit && bytes < kReceiveCapacity) {
            TakenMessage taken =
                ahead_->Next(buffer, static_cast<std::size_t>(limit - taken_), kReceiveCapacity - bytes);
            if (taken.result == kTakenStopped) {
                Log("收到停止请求，本次下载到此结束，其余回执留在队列中");
                return BatchEnd::Stopped;
            }
            int r = taken.result;
            std::string& id = taken.id;
            backoutCount_ = taken.backoutCount;
            if (r == 1) {
                Log("---------------------------");
                Log("队列中无数据了, rtn=[%d]", r);
                return BatchEnd::QueueEmpty;
            }
            Log("----------- 下载第 [%d]条回执消息 -----------", n++);
            if (r < 0) {
                Log("ERR: 从队列中接收数据出错！");
                summary_.receiveFailed = true;
                if (taken_ > 0) Log("ERR: 本批已接收的%d条回执放回队列", taken_);
                return BatchEnd::ReceiveError;
            }
            ++taken_;
            group_ = kLastGroup;
            ReceivedMessage message;
            message.raw = std::move(taken.raw);
            bytes += message.raw.size();
            std::string hex = HexId(id);
            // A batch stored and not committed comes back backed out: a message the journal names that no
            // unit ever took (its backout count 0) is not one of those, and is stored as any other.
            if (journal_.Stored(hex) && backoutCount_ > 0) {
                Log("回执消息[%s]已在上次下载中保存，不再重复保存", hex.c_str());
                seenIds_.push_back(hex);
                continue;
            }
            if (journal_.Stored(hex))
                Log("ERR: 回执消息[%s]记在下载批次记录中，但从未被取走过（退回次数为0），按新回执保存",
                    hex.c_str());
            if (Poisoned()) {
                KeepPoisoned(message);
            } else if (r == transport::kReceivedTooLarge) {
                KeepOversize(message);
            } else {
                Log("成功接收消息, rtn=[%d]", r);
                // Nothing of the message is trusted before its signature is checked: only the header's
                // fields go to the log, escaped, and its length; the message itself is kept whole in
                // the quarantine when it fails.
                Log("下载回执：[%s", HeaderForLog(message.Text()).c_str());
                if (!Judge(message, signType, ahead_->CheckOf(taken))) return BatchEnd::PutBack;
            }
            // Noted at once, whatever ends the batch after it: a message the batch writes must be known
            // by its MsgId once the group holding it is marked stored.
            if (!hex.empty()) newIds_.push_back({hex, group_});
            // A message backed out before came back with a whole batch that a failure or a crash undid;
            // the batch ends with it, so the next unit of work holds only it and what follows. Each of
            // a batch's messages then goes on its own until one commits, and only the message that
            // keeps failing by itself climbs to the backout threshold, not every one it came with.
            if (backoutCount_ > 0) return BatchEnd::Full;
        }
        return BatchEnd::Full;
    }

    // Stages one message as a receipt or for the quarantine. False when it cannot be kept now.
    bool Judge(ReceivedMessage& message, const std::string& signType, transport::VerifyingAhead* ahead) {
        int head = GetMessageHead(message, signType, services_.transport, ahead);
        if (head < 0) {
            Log("ERR: GetMessageHead return = [%d],failed due to no signature", head);
            // The station could not make the check (transport, password, port.cer): the receipt is
            // not at fault, and waits on the queue until the station is mended.
            bool notChecked = head == transport::kVerifyPasswordRefused ||
                              head == transport::kVerifyNoCertificate ||
                              head == transport::kVerifyAnchorRefused ||
                              (head == transport::kVerifyNoTransport && !message.signature.empty());
            if (notChecked) {
                Log("ERR: 回执签名无法检查（验签环境出错, ret=[%d]），回执留在队列中", head);
                return false;
            }
            return Quarantine(message, Format("消息头或签名检查失败, ret=[%d]", head));
        }
        if (ParseMessageBlocks(message) != 0) {
            Log("ERR: 回执消息块长度超出消息，不予处理");
            return Quarantine(message, "消息块长度超出消息");
        }
        std::string digest = SignedDigest(message);
        bool inBatch = std::any_of(batchDigests_.begin(), batchDigests_.end(),
                                   [&](const auto& d) { return d.first == digest; });
        if (inBatch || trace_.KnowsDigest(digest)) {
            // put on the queue again by someone (SignedDigest.h): its receipt was stored before and is not
            // delivered twice
            Log("ERR: 回执消息与已保存的回执完全相同（重放），不再保存和交付");
            return Quarantine(message, "重放的回执消息", "回执消息重复（重放），已隔离");
        }
        ReceiptStore::StagedAt at;
        int saved = store_.Stage(message.messageType, message.Body(), &at);
        if (saved == kReceiptUnknownType)
            return Quarantine(message, Format("无效的回执类型[%s]", message.messageType.c_str()));
        trace::Receipt noted;
        noted.file = at.file;
        noted.line = at.line;
        group_ = store_.LastGroup();
        batchDigests_.emplace_back(std::move(digest), group_);
        if (trace::ReadReceiptFacts(message.messageType, message.Body(), noted))
            batchReceipts_.push_back({noted, {group_, at.segment}});
        ++staged_;
        return true;
    }

    // True when the message just taken had been backed out more often than the threshold: passes took
    // it and ended, or died, before its commit, and would go on doing so for ever. The threshold is
    // read only then, once a pass.
    bool Poisoned() {
        int count = backoutCount_;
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

    void KeepPoisoned(const ReceivedMessage& message) {
        int count = backoutCount_;
        Log("ERR: 回执消息已%d次未能处理完就退回队列（超过%d次），不再重试", count, backoutLimit_);
        Quarantine(message, Format("退回队列%d次", count), "回执消息多次处理失败，已隔离");
    }

    // A message of 4 MiB or more, which the receive buffer cannot hold: kept whole aside, so that the
    // receipts behind it are not blocked for ever.
    void KeepOversize(const ReceivedMessage& message) {
        Log("ERR: 回执消息长度%zu字节，超过接收缓冲区%zu字节，不予处理", message.raw.size(),
            kReceiveCapacity);
        Quarantine(message, Format("消息长度%zu字节超过接收缓冲区", message.raw.size()),
                   "回执消息超长，已隔离");
    }

    // Keeps the message raw in the quarantine once the batch is written. With `recordResult` a record
    // line names the quarantine file too, for a message the operator must look at.
    bool Quarantine(const ReceivedMessage& message, const std::string& why,
                    const char* recordResult = nullptr) {
        quarantine_.push_back(ToQuarantine{message.raw, why, recordResult});
        return true;
    }

    // Writes the batch group by group (ReceiptStore.h; every touched file flushed once a group),
    // delivering the files each group finished once it is marked stored, then commits the batch on
    // the queue. False when the pass must end.
    bool Finish(bool drained) {
        if (taken_ == 0) return false;
        // A message taken ahead and not handed to the pass would leave the queue with the commit
        // without being kept: the batch goes back rather than lose it.
        if (ahead_->Waiting() != 0) {
            Log("ERR: 本批有%zu条回执已接收但未处理", ahead_->Waiting());
            return PutBack();
        }
        // The messages an earlier pass stored and may not have committed wait at the head of the
        // queue; they stay known until a batch finds the queue empty: by then every message on it
        // has been taken, and those of them not seen were committed long ago. The groups of this
        // batch written so far join them until its commit.
        std::vector<std::string> known = drained ? seenIds_ : knownAtStart_;
        store_.DeliverPrevious();
        std::size_t groups = std::max<std::size_t>(store_.Groups(), 1);
        for (std::size_t g = 0; g < groups; ++g) {
            bool last = g + 1 == groups;
            std::vector<std::string> ids;
            for (const auto& [id, group] : newIds_)
                if (group == g || (last && group == kLastGroup)) ids.push_back(id);
            if (!WriteGroup(g, last, ids, known)) return BackOut();
            known.insert(known.end(), ids.begin(), ids.end());
            store_.DeliverGroup(g);
        }
        if (services_.transport.ExpCommit() != 0) {
            Log("ERR: 回执已保存，但未能从队列中取走，本次下载结束");
            store_.EndBatch();
            return false;
        }
        store_.EndBatch();
        summary_.received += taken_;
        summary_.stored += staged_;
        summary_.quarantined += static_cast<int>(quarantine_.size());
        summary_.alreadyStored += static_cast<int>(seenIds_.size());
        return true;
    }

    // One group: noted as prepared, written, then noted as stored with its messages `ids`; the last
    // group also writes the batch's quarantine. False when it could not be written.
    bool WriteGroup(std::size_t g, bool last, const std::vector<std::string>& ids,
                    const std::vector<std::string>& known) {
        if (int e = journal_.Prepare(store_.GroupFiles(g), ids, known, store_.PlanStaged(g))) {
            Log("ERR: 下载批次记录%s无法写入：%s", journal_.Path().c_str(), platform::ErrorText(e).c_str());
            return false;
        }
        if (store_.WriteGroup(g) != kReceiptStored) return false;
        for (const ToQuarantine& q : last ? quarantine_ : std::vector<ToQuarantine>{}) {
            std::string path;
            if (KeepInQuarantine(module_, QuarantineDirectory(item_.BackupDir), q.raw, q.why, services_.clock,
                                 &path) != 0)
                return false;
            if (q.recordResult) {
                std::string now = logs::FormatNow(services_.clock);
                logs::AppendProcessRecord(
                    settings::LogContextOf(station_, services_.clock),
                    logs::ProcessRecord{path, logs::kDownloadType, now, now, q.recordResult});
            }
        }
        if (int e = journal_.MarkStored()) {
            Log("ERR: 下载批次记录%s无法写入：%s", journal_.Path().c_str(), platform::ErrorText(e).c_str());
            return false;
        }
        // stored for good now (a message taken again is known by its MsgId): the evidence goes with it,
        // before its files are delivered; a failure costs only the evidence (a rebuild makes it again)
        std::vector<trace::Receipt> noted;
        for (const auto& [receipt, at] : batchReceipts_)
            if (at.first == g) {
                noted.push_back(receipt);
                // one of many files of its name in the batch: its receipts take its path now
                if (std::string path = store_.StagedPath(at.second); !path.empty())
                    noted.back().deliveredAs = path;
            }
        std::vector<std::string> digests;
        for (const auto& [digest, group] : batchDigests_)
            if (group == g) digests.push_back(digest);
        if (int e = trace_.NoteReceipts(noted, digests); e != 0 && trace_.IsOpen())
            Log("ERR: 证据索引%s未能记下本批%zu份回执：%s", trace_.Path().c_str(), noted.size(),
                trace::ErrorText(e).c_str());
        return true;
    }

    // The batch could not be written: what it wrote is cut back and its messages go back.
    bool BackOut() {
        if (int e = journal_.RollBack(item_.BackupDir, StagingDirectory(item_.UpdownloadPath)))
            Log("ERR: 本批回执无法撤回（%s），下次下载前撤回", platform::ErrorText(e).c_str());
        return PutBack();
    }

    bool PutBack() {
        services_.transport.ExpBackout();
        if (ahead_) ahead_->Drop();
        store_.DropStaged();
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
    ReceiveJournal journal_;
    int batchSize_;
    // the batch being taken
    int taken_ = 0, staged_ = 0;
    // the group of the store each message of the batch was staged in; kLastGroup: written with the
    // batch's last group (the quarantine)
    static constexpr std::size_t kLastGroup = static_cast<std::size_t>(-1);
    std::size_t group_ = kLastGroup;
    std::vector<std::pair<std::string, std::size_t>> newIds_;
    std::vector<std::string> seenIds_;
    // for the evidence index, with the group and the store's segment of each
    std::vector<std::pair<trace::Receipt, std::pair<std::size_t, std::size_t>>> batchReceipts_;
    std::vector<std::pair<std::string, std::size_t>> batchDigests_;  // of the signed bytes
    std::vector<std::string> knownAtStart_;  // stored by earlier passes, as the journal told
    std::vector<ToQuarantine> quarantine_;
    int backoutLimit_ = -1;  // not read yet
    int backoutCount_ = 0;   // of the message in hand, as it was taken
    std::optional<ReceivingAhead> ahead_;
    trace::TraceIndex trace_;  // declared last: the delivery hook above uses it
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
