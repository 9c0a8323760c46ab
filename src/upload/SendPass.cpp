#include "upload/SendPass.h"

#include <new>
#include <string>

#include "log/HVLog.h"
#include "log/ProcessRecord.h"
#include "log/TimeText.h"
#include "platform/FileSystem.h"
#include "upload/FlatFileMove.h"
#include "upload/FlatFileScan.h"
#include "upload/FlatLines.h"
#include "upload/MessageHead.h"
#include "upload/SentJournal.h"

namespace upload {
namespace {

// What one flat-file type sends with and logs, by its key.
struct SendTexts {
    std::string_view key;
    const char* profile;     // the transport profile: entrustment filings go with the manifest's
    const char* fileLine;    // "%s": the full path
    const char* ticketLine;  // "%d": the ticket number; none for manifests
    bool logsTicketText;     // the line's own text after the ticket line
    const char* rejected;    // result text, "%s": the validator's reason
    const char* signFailed;  // "%d": ChangeSign's result
    bool logsMessage;        // "待发送数据" before the put
    const char* sentLine;    // "%d": ExpSendData's result
};

constexpr SendTexts kSendTexts[] = {
    {"mft", "MFT101", "---------- 发送舱单文件:%s -----------", nullptr, false,
     "舱单数据检查失败-错误原因：%s", "ERR: mft ChangeSign return = [%d]", true,
     "ExpSendData ret = [%d], 本票数据发送成功"},
    {"ent", "ENT101", "---------- 发送报关单文件:%s ----------", "----- 第[%d] 票报关单-----", false,
     "报关单数据检查失败-错误原因：%s", "ERR: ENT ChangeSign return = [%d]", true,
     "PutToMQ ret = [%d], 本票数据发送成功"},
    {"trn", "TRN101", "---------- 发送转关单文件:%s -----------", "----- 第[%d] 票转关单-----", false,
     "转关单数据检查失败-错误原因：%s", "ERR: ENT ChangeSign return = [%d]", false,
     "PutToMQ ret = [%d], 本票数据发送成功"},
    {"cop", "MFT101", "---------- 发送企业委托备案文件:%s ----------", "----- 第[%d] 票委托备案数据-----",
     true, "委托备案数据检查失败-错误原因：%s", "ERR: ENT ChangeSign return = [%d]", true,
     "PutToMQ ret = [%d], 本票数据发送成功"},
};

const SendTexts& TextsOf(const MessageType& type) {
    for (const SendTexts& t : kSendTexts)
        if (t.key == type.key) return t;
    return kSendTexts[0];
}

// The outcome of one file for the pattern run.
enum class FileOutcome { Next, EndRun };

class PatternRun {
  public:
    PatternRun(const settings::Station& station, const settings::SystemSettings& settings,
               const settings::MessageItem& item, const MessageType& type, SendServices& services,
               SendSummary* summary)
        : station_(station),
          settings_(settings),
          item_(item),
          type_(type),
          texts_(TextsOf(type)),
          services_(services),
          summary_(summary ? *summary : ownSummary_),
          module_(station.LogModuleName),
          check_{station.LogModuleName, true},
          journal_(station.HomeDir) {}

    void Run(const FlatFileList& files, std::string& message) {
        if (int e = journal_.Load())
            Log("ERR: 读取已发送平文件记录%s出错：%s", journal_.Path().c_str(),
                platform::ErrorText(e).c_str());
        for (const FlatFileEntry& entry : files) {
            if (services_.stopRequested && services_.stopRequested()) {
                Log("收到停止请求，本次上载到此结束，其余文件留待下次发送");
                break;
            }
            if (SendFile(entry, message) == FileOutcome::EndRun) break;
        }
    }

  private:
    template <typename... Args>
    void Log(const char* format, Args... args) {
        HVLog(module_.c_str(), format, args...);
    }

    void Record(const std::string& fileName, const std::string& created, const std::string& processed,
                const std::string& result) {
        logs::AppendProcessRecord(
            settings::LogContextOf(station_, services_.clock),
            logs::ProcessRecord{fileName, logs::kUploadType, created, processed, result});
        if (services_.onFile) services_.onFile(fileName, result);
    }

    void Move(const std::string& path, const std::string& dir) {
        if (MoveFlatFile(module_, path, dir, services_.clock) == kNotMoved) ++summary_.filesNotMoved;
    }

    // A failed file goes to the error directory in error mode "0" and stays for the next pass otherwise.
    void Failed(const std::string& path) {
        ++summary_.filesFailed;
        if (settings_.ErrMode == "0") Move(path, item_.ErrDir);
    }

    static SentFile Noted(const std::string& path, const FlatFileEntry& entry) {
        return SentFile{path, entry.size, entry.writeTime, {}};
    }

    // A file an earlier pass sent whole but could not move: not sent again, only moved.
    bool SentBefore(const std::string& path, const FlatFileEntry& entry) {
        SentFile noted = Noted(path, entry);
        if (!journal_.Contains(noted)) return false;
        ++summary_.filesSkipped;
        Log("平文件【%s】已全部发送过（见%s），不再发送，再次备份", path.c_str(), journal_.Path().c_str());
        std::string movedTo;
        if (MoveFlatFile(module_, path, item_.BackupDir, services_.clock, &movedTo) != kNotMoved) {
            if (int e = journal_.Remove(noted))
                Log("ERR: 更新已发送平文件记录%s出错：%s", journal_.Path().c_str(),
                    platform::ErrorText(e).c_str());
        } else {
            ++summary_.filesNotMoved;
        }
        return true;
    }

    FileOutcome SendFile(const FlatFileEntry& entry, std::string& message) {
        std::string fileName = entry.name;
        const std::string path = item_.UpdownloadPath + entry.name;
        const std::string created = logs::FormatTime(services_.clock, entry.creationTime);
        const std::string processed = logs::FormatNow(services_.clock);
        if (SentBefore(path, entry)) return FileOutcome::Next;

        std::string head;
        if (BuildMessageHead(fileName, station_.SENDID, services_.clock, head) != 0) {
            Log("ERR: 上载数据消息头检查错误! FileName:%s", path.c_str());
            Failed(path);
            Record(fileName, created, processed, "消息头不正确");
            return FileOutcome::Next;
        }
        std::string content;
        if (platform::ReadWholeFile(path, content) != 0) {
            Log("ERR: 打开文件出错！FileName:%s", path.c_str());
            Record(fileName, created, processed, "打开文件出错");
            ++summary_.filesFailed;
            return FileOutcome::Next;
        }
        Log(texts_.fileLine, path.c_str());

        std::string result;
        int checkResult = 0, sendResult = 0, ticket = 0;
        FlatLines lines(content);
        std::string_view line;
        while (lines.Next(line)) {
            if (texts_.ticketLine) {
                Log(texts_.ticketLine, ++ticket);
                if (texts_.logsTicketText) Log("[%.*s]", static_cast<int>(line.size()), line.data());
            }
            std::string errText;
            // The data centre takes a message into a buffer of the same size, terminator included.
            if (line.size() >= kMessageCapacity - MessageHead::kLength) {
                errText = Format("数据行长度%zu超过报文容量%zu", line.size(), kMessageCapacity);
                checkResult = -1;
            } else {
                checkResult = type_.check(check_, line, errText);
            }
            if (checkResult < 0) {
                Log("ERR: 文件%s数据检查错误，请察看错误日志文件。", fileName.c_str());
                result = Format(texts_.rejected, errText.c_str());
                break;
            }
            message.assign(head);
            message.append(line);

            std::string signature;
            std::size_t length = MessageHead::kSignature.length;
            int r = services_.signer.ChangeSign(std::string_view(message).substr(MessageHead::kSignedFrom),
                                                signature, length, station_.Settings.IcCodePwd);
            if (r < 0) {
                Log(texts_.signFailed, r);
                result = Format("数据加签错误-返回码：%d", r);
                sendResult = r;
                break;
            }
            message.replace(MessageHead::kSignature.offset, std::min(length, MessageHead::kSignature.length),
                            signature, 0, std::min(length, MessageHead::kSignature.length));
            if (texts_.logsMessage) Log("待发送数据：[%s]", message.c_str());

            r = services_.transport.ExpSendData(message, texts_.profile);
            if (r < 0) {
                Log("ERR: ExpSendData, ret = [%d]", r);
                result = Format("数据放入mq队列错误-返回码：%d", r);
                sendResult = r;
                break;
            }
            Log(texts_.sentLine, r);
            ++summary_.messagesSent;
        }

        // The record is written once the file's move is on disk (MoveFlatFile flushes it), so that no
        // power cut leaves a record of a file that is back where the pass found it.
        if (sendResult < 0) {
            Failed(path);
            Record(fileName, created, processed, result);
            return FileOutcome::EndRun;
        }
        if (checkResult < 0) {
            Failed(path);
            Record(fileName, created, processed, result);
            return FileOutcome::Next;
        }
        Log("平文件【%s】上载成功", path.c_str());
        ++summary_.filesSent;
        if (MoveFlatFile(module_, path, item_.BackupDir, services_.clock) == kNotMoved) {
            ++summary_.filesNotMoved;
            // Every line is on the queue: the next pass must not send them again.
            SentFile noted = Noted(path, entry);
            noted.sentAt = processed;
            if (int e = journal_.Add(noted))
                Log("ERR: 平文件【%s】已全部发送但未能备份，也未能记入%s（%s），下次将再次发送", path.c_str(),
                    journal_.Path().c_str(), platform::ErrorText(e).c_str());
            else
                Log("ERR: 平文件【%s】已全部发送但未能备份，已记入%s，以后不再发送", path.c_str(),
                    journal_.Path().c_str());
        }
        Record(fileName, created, processed, logs::kUploadSuccess);
        return FileOutcome::Next;
    }

    const settings::Station& station_;
    const settings::SystemSettings& settings_;
    const settings::MessageItem& item_;
    const MessageType& type_;
    const SendTexts& texts_;
    SendServices& services_;
    SendSummary ownSummary_;
    SendSummary& summary_;
    std::string module_;
    CheckContext check_;
    SentJournal journal_;
};

}  // namespace

int SendFilesOfType(const settings::Station& station, const settings::SystemSettings& settings, int itemIndex,
                    const MessageType& type, SendServices& services, SendSummary* summary) {
    const std::string& module = station.LogModuleName;
    const settings::MessageItem& item = settings.Items[static_cast<std::size_t>(itemIndex)];
    std::string message;
    try {
        message.reserve(kMessageCapacity);
    } catch (const std::bad_alloc&) {
        HVLog(module.c_str(), "ERR: Malloc Memory Error.");
        return kSendNoBuffer;
    }
    std::string pattern(type.mask);
    HVLog(module.c_str(), "******************* 开始执行发送[%s]程序 *******************", pattern.c_str());
    FlatFileList files;
    int scan = ScanFlatFiles(module, item.UpdownloadPath, type.mask, files);
    if (scan == kScanNothing) {
        HVLog(module.c_str(), "没有发现符合条件的平文件");
    } else if (scan != kScanFound) {
        HVLog(module.c_str(), "查询平文件时出错，请检查平文件路径");
    } else {
        SortByCreationTime(files);
        PatternRun(station, settings, item, type, services, summary).Run(files, message);
    }
    HVLog(module.c_str(), "********************发送[%s]程序执行完毕********************\n", pattern.c_str());
    services.transport.ExpFreeTransport();
    services.signer.ClearSignEnv();
    return kSendRunDone;
}

int SendPass(const settings::Station& station, settings::SystemSettings settings, SendServices& services,
             SendSummary* summary) {
    for (int i = 0; i < settings.ItemCount && i < settings::kMaxItems; ++i) {
        const settings::MessageItem& item = settings.Items[static_cast<std::size_t>(i)];
        if (item.ItemTag != settings::kUploadTag) continue;
        HVLog(station.LogModuleName.c_str(), "发送%s数据......", item.Name.c_str());
        for (const MessageType& type : MessageTypes())
            SendFilesOfType(station, settings, i, type, services, summary);
        services.transport.ExpFreeTransport();
    }
    return 0;
}

}  // namespace upload
