#include "upload/SendPass.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "log/HVLog.h"
#include "log/ProcessRecord.h"
#include "log/TimeText.h"
#include "message/Header.h"
#include "platform/DurableFile.h"
#include "platform/FileStatus.h"
#include "platform/FileSystem.h"
#include "platform/InputFile.h"
#include "platform/StringFormat.h"
#include "trace/TraceIndex.h"
#include "transport/SigningAhead.h"
#include "upload/BackupMoves.h"
#include "upload/FlatFileMove.h"
#include "upload/FlatFileName.h"
#include "upload/FlatFileReader.h"
#include "upload/FlatFileScan.h"
#include "upload/LineKeys.h"
#include "upload/MessageHead.h"
#include "upload/SentNotes.h"
#include "upload/SentProgress.h"
#include "upload/UploadOptions.h"

namespace upload {
namespace {

// What a refused entry is called in its record and day-log line.
const char* KindText(platform::FileKind kind) {
    switch (kind) {
        case platform::FileKind::Link:
            return "符号链接";
        case platform::FileKind::Directory:
            return "目录";
        case platform::FileKind::Fifo:
            return "命名管道";
        case platform::FileKind::Device:
            return "设备文件";
        case platform::FileKind::Socket:
            return "套接字";
        default:
            return "特殊文件";
    }
}

// What the header's signature field holds.
const std::size_t kSignatureField = message::Span(message::HeadField::Signature).length;

// The longest line whose signature is asked for ahead of its turn: a longer one is signed at its turn,
// so the copy made for the card stays small.
constexpr std::size_t kMaxLineSignedAhead = 64 * 1024;

// How many sent files' moves into the backup directory are flushed to disk together, and the size of
// file before which the waiting ones are flushed: their records are written only then, so a kill
// leaves at most this many files recorded late, and none waits through a long file.
constexpr std::size_t kMovesFlushedTogether = 32;
constexpr std::uint64_t kFlushBeforeFileOf = 1024 * 1024;

// What of a file is on the queue for good.
struct Committed {
    std::uint64_t bytes = 0;
    int lines = 0;
    std::uint64_t hash = 0;
};

// The outcome of one file for the pattern run.
enum class FileOutcome { Next, EndRun };

// MQ's reasons for refusing a message for what it is (a line the queue can never hold): the file's
// own fault. Every other failure of a put or a commit passes (a full queue, a queue manager stopping,
// a broken connection, a missing queue or authority) and leaves the file for a later pass.
bool RefusedForItself(int mqReason) {
    return mqReason == MQRC_MSG_TOO_BIG_FOR_Q || mqReason == MQRC_MSG_TOO_BIG_FOR_Q_MGR;
}

class PatternRun {
  public:
    PatternRun(const settings::Station& station, const settings::SystemSettings& settings,
               const settings::MessageItem& item, const MessageType& type, SendServices& services,
               SendSummary* summary)
        : station_(station),
          settings_(settings),
          item_(item),
          type_(type),
          texts_(type.send),
          services_(services),
          summary_(summary ? *summary : ownSummary_),
          module_(station.LogModuleName),
          check_{station.LogModuleName, true},
          progress_(station.HomeDir, services.transport, type.send.profile),
          options_(ReadUploadOptions(station.HomeDir)),
          batchSize_(std::clamp(station.BatchSize, 1, settings::kMaxBatchSize)),
          trace_(station.HomeDir),
          notes_(OpenedIndex()),
          ahead_(services.signer),
          backups_(station.LogModuleName) {}

    // True when MQ failed in a way that passes: the rest of the pass waits for a later one.
    bool Held() const { return held_; }

    void Run(const FlatFileList& files, std::string& message) {
        std::vector<std::string> uploadDirs, problems;
        for (int i = 0; i < settings_.ItemCount && i < settings::kMaxItems; ++i) {
            const settings::MessageItem& item = settings_.Items[static_cast<std::size_t>(i)];
            if (item.ItemTag == settings::kUploadTag) uploadDirs.push_back(item.UpdownloadPath);
        }
        platform::LocalTime t = services_.clock.LocalNow();
        std::string stamp =
            Format("%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
        if (progress_.Load(uploadDirs, stamp, problems) == kProgressUnreadable) {
            Hold("未能读取发送进度，本次不发送");
            return;
        }
        for (const std::string& p : problems) Log("%s", p.c_str());
        for (const FlatFileEntry& entry : files) {
            if (services_.stopRequested && services_.stopRequested()) {
                Log("收到停止请求，本次上载到此结束，其余文件留待下次发送");
                break;
            }
            if (entry.size >= kFlushBeforeFileOf) backups_.Flush();
            if (SendFile(entry, message) == FileOutcome::EndRun) break;
        }
        backups_.Flush();  // before the progress notes' removals go out
        // after MQ failed, the removals wait for the next pass rather than fail once more
        if (!held_ && progress_.Flush() != 0)
            Log("ERR: 未能从%s中删去已备份平文件的进度，下次删去", progress_.Where().c_str());
        notes_.Finish();
        LogIndexFailures();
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

    // Moves the file and forgets what the journal noted of it once it has left. False when not moved.
    bool Move(const std::string& path, const std::string& dir, std::string* movedTo = nullptr) {
        if (MoveFlatFile(module_, path, dir, services_.clock, movedTo) == kNotMoved) {
            ++summary_.filesNotMoved;
            return false;
        }
        Forget(path);
        return true;
    }

    void Forget(const std::string& path) {
        if (int e = progress_.Forget(path))
            Log("ERR: 更新已发送平文件记录%s出错：%s", progress_.Where().c_str(),
                e < 0 ? "MQ" : platform::ErrorText(e).c_str());
    }

    // MQ failed in a way that passes: one day-log line naming MQ's reason, and the pass ends.
    void Hold(const std::string& what) {
        held_ = true;
        int reason = services_.transport.LastMqReason();
        summary_.heldByMq = true;
        summary_.mqReason = reason;
        if (reason != 0)
            Log("ERR: MQ暂不能完成操作（原因码%d），%s，本次上载到此结束，下次接着发送", reason,
                what.c_str());
        else
            Log("ERR: 传输接口暂不能完成操作，%s，本次上载到此结束，下次接着发送", what.c_str());
    }

    // A failed file goes to the error directory in error mode "0" and stays for the next pass otherwise.
    void Failed(const std::string& path) {
        ++summary_.filesFailed;
        if (settings_.ErrMode == "0") Move(path, item_.ErrDir);
    }

    // An entry the pass does not read: a name it cannot write as it is, or no regular file. It goes to
    // the error directory whatever the error mode, since no later pass could take it either.
    void Refused(const std::string& path, const std::string& recordName, const std::string& created,
                 const std::string& processed, const std::string& result, const std::string& logLine) {
        Log("ERR: %s", logLine.c_str());
        ++summary_.filesFailed;
        Move(path, item_.ErrDir);
        Record(recordName, created, processed, result);
    }

    // Notes what went out of a file that stays in the upload directory. False when it could not be
    // noted (its lines then go out again: duplicates, never losses).
    bool Note(const std::string& path, const std::string& shown, const platform::FileStatus& status,
              const Committed& sent, bool whole, const std::string& processed) {
        SentPart part{path, status.id, sent.bytes, sent.lines, sent.hash, whole, processed};
        if (int e = progress_.Record(part)) {
            Log("ERR: 平文件【%s】已发送%d行，未能记入%s（%s），下次将再次发送", shown.c_str(), part.lines,
                progress_.Where().c_str(), e < 0 ? "MQ" : platform::ErrorText(e).c_str());
            return false;
        }
        return true;
    }

    // The evidence index, opened for the notes of the run; a problem with it goes to the day log.
    trace::TraceIndex& OpenedIndex() {
        std::string problem;
        trace_.Open(&problem);
        if (!problem.empty()) Log("ERR: %s", problem.c_str());
        return trace_;
    }

    // Hands a committed batch to the evidence index, as the journal notes it; a failure costs only
    // the evidence (stationctl trace --rebuild makes it again), never the pass.
    void NoteInIndex(std::vector<trace::SentLine>& lines) {
        std::string now = logs::FormatNow(services_.clock);
        for (trace::SentLine& l : lines) l.putTime = now;
        LogIndexFailures();
        notes_.Note(std::move(lines));
        lines.clear();
    }

    // The batches the index was found not to have noted (it writes behind the run).
    void LogIndexFailures() {
        for (const SentNotes::Failure& f : notes_.Failures())
            Log("ERR: 证据索引%s未能记下本批%zu行：%s", trace_.Path().c_str(), f.lines,
                trace::ErrorText(f.error).c_str());
    }

    FileOutcome SendFile(const FlatFileEntry& entry, std::string& message) {
        // the day log's entries of a batch go out with its commit or backout, in one write
        logs::HeldEntries held;
        const std::string path = item_.UpdownloadPath + entry.name;
        std::string fileName;
        NameVerdict verdict = GbkNameOf(entry.name, fileName);
        const std::string shown = item_.UpdownloadPath + fileName;
        const std::string created = logs::FormatTime(services_.clock, entry.creationTime);
        const std::string processed = logs::FormatNow(services_.clock);
        if (verdict == NameVerdict::ControlCharacter) {
            Refused(path, fileName, created, processed, "文件名含控制字符",
                    "文件名含控制字符，不予发送，移入错误目录：" + shown);
            return FileOutcome::Next;
        }
        if (verdict == NameVerdict::NotGbk) {
            Refused(path, fileName, created, processed, "文件名含GBK不能表示的字符",
                    "文件名含GBK不能表示的字符，不予发送，移入错误目录：" + shown);
            return FileOutcome::Next;
        }
        platform::FileStatus named;
        int statError = platform::StatNoFollow(path, named);
        if (statError == 0 && named.kind != platform::FileKind::Regular)
            return NotRegular(path, shown, fileName, created, processed, named.kind);
        if (statError == 0 && options_.minimumAge > 0 &&
            services_.clock.Now() - named.WriteTime() < options_.minimumAge) {
            Log("平文件【%s】改动后未满%d秒，可能仍在写入，下次再发送", shown.c_str(), options_.minimumAge);
            ++summary_.filesWaiting;
            return FileOutcome::Next;
        }

        std::string head;
        if (BuildMessageHead(fileName, station_.SENDID, services_.clock, head) != 0) {
            Log("ERR: 上载数据消息头检查错误! FileName:%s", shown.c_str());
            Failed(path);
            Record(fileName, created, processed, "消息头不正确");
            return FileOutcome::Next;
        }
        platform::InputFile file;
        platform::FileKind kind = platform::FileKind::Other;
        platform::FileStatus before;
        int opened = file.OpenRegular(path, kind);
        if (opened == platform::kNotRegularFile)
            return NotRegular(path, shown, fileName, created, processed, kind);
        if (opened != 0 || file.Status(before) != 0) {
            Log("ERR: 打开文件出错！FileName:%s", shown.c_str());
            Record(fileName, created, processed, "打开文件出错");
            ++summary_.filesFailed;
            return FileOutcome::Next;
        }

        FlatFileReader reader(file, before.size, kMaxLineText);
        if (std::optional<SentPart> noted = progress_.Sent(path, before)) {
            if (!reader.Skip(noted->bytes, noted->lines) ||
                (!noted->legacy && reader.SentHash() != noted->hash)) {
                Log("平文件【%s】已不是%s所记的那个文件，从第1行发送", shown.c_str(),
                    progress_.Where().c_str());
                Forget(path);
                reader.Restart();
            } else if (noted->whole && noted->bytes == before.size) {
                // an earlier pass sent it whole but could not move it: not sent again, only moved
                file.Close();
                ++summary_.filesSkipped;
                Log("平文件【%s】已全部发送过（见%s），不再发送，再次备份", shown.c_str(),
                    progress_.Where().c_str());
                Move(path, item_.BackupDir);
                return FileOutcome::Next;
            } else {
                Log("平文件【%s】前%d行已发送过（见%s），从第%d行接着发送", shown.c_str(), noted->lines,
                    progress_.Where().c_str(), noted->lines + 1);
            }
        }
        Log(texts_.fileLine, shown.c_str());

        std::string result;
        int checkResult = 0, sendResult = 0, ticket = reader.SentLines();
        bool changed = false, readFailed = false;
        bool cardUnusable = false;  // the card could not be opened before any line of the file went out
        bool mqPassing = false;     // a put or commit failed for a reason that passes: the file waits
        bool reachedEnd = false;
        std::size_t sentOfFile = 0;
        // What the queue holds for good: the lines of the committed batches. The open batch's lines
        // are put within the unit of work and count as sent only with its commit.
        Committed committed{reader.SentBytes(), reader.SentLines(), reader.SentHash()};
        int inBatch = 0;
        std::vector<trace::SentLine> batchLines;  // for the evidence index
        bool putFailed = false;  // MQ backed the open batch out: there is nothing left to commit
        // The batch's lines and the note of how far the file has gone then are one unit of work (on a
        // progress queue): a kill before the commit undoes both, after it neither.
        auto commit = [&](bool atEnd) {
            if (inBatch == 0) return 0;
            SentPart part{path,  before.id, reader.SentBytes(), reader.SentLines(), reader.SentHash(),
                          atEnd, processed};
            int r = progress_.StageInUnit(part);
            if (r == 0) r = services_.transport.ExpCommit();
            if (r < 0) {
                progress_.UnitBackedOut();
                Log("ERR: 本批%d票数据提交mq队列失败，已撤回", inBatch);
                inBatch = 0;
                held.BatchEnded();
                return r;
            }
            summary_.messagesSent += inBatch;
            inBatch = 0;
            committed = Committed{part.bytes, part.lines, part.hash};
            NoteInIndex(batchLines);
            held.BatchEnded();
            // the journal file is written only for a file that may stay (a later line fails, a crash):
            // a file sent to its end is moved at once
            if ((progress_.OnQueue() || committed.bytes < before.size) && progress_.Committed(part) != 0)
                Log("ERR: 平文件【%s】已发送%d行，未能记入%s，下次将再次发送", shown.c_str(), part.lines,
                    progress_.Where().c_str());
            return 0;
        };
        std::string_view line;
        for (;;) {
            FlatFileReader::Got got = reader.Next(line);
            if (got == FlatFileReader::Got::End) {
                reachedEnd = true;
                break;
            }
            if (got == FlatFileReader::Got::Failed) {
                Log("ERR: 读取文件出错！FileName:%s（%s）", shown.c_str(),
                    platform::ErrorText(reader.Error()).c_str());
                result = "读取文件出错";
                readFailed = true;
                break;
            }
            if (got == FlatFileReader::Got::Line && !reader.LineEnded()) {
                // a last line without its line feed: a writer may be in the middle of it
                platform::FileStatus now;
                if (file.Status(now) != 0 || !now.SameContentAs(before)) {
                    changed = true;
                    break;
                }
            }
            if (texts_.ticketLine) {
                Log(texts_.ticketLine, ++ticket);
                if (texts_.logsTicketText && got == FlatFileReader::Got::Line)
                    Log("[%.*s]", static_cast<int>(line.size()), line.data());
            }
            std::string errText;
            if (got == FlatFileReader::Got::TooLong) {
                errText = Format("第%d行数据长度超过报文容量%zu", reader.LineNumber() + 1, kMessageCapacity);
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
            std::size_t length = kSignatureField;
            std::optional<transport::CardAnswer> answered = ahead_.Take(message::SignedPart(message));
            // after a failure the card is asked again now (opened again if need be): nothing else then
            if (answered && answered->code != transport::kSpcOk) ahead_.Drop();
            int r = services_.signer.ChangeSign(message::SignedPart(message), signature, length,
                                                station_.Settings.IcCodePwd.View(),
                                                answered ? &*answered : nullptr);
            if (r < 0) {
                Log(texts_.signFailed, r);
                result = Format("数据加签错误-返回码：%d", r);
                sendResult = r;
                cardUnusable = sentOfFile == 0 && reader.SentLines() == 0 &&
                               (r == transport::kSignEnvFailed || r == transport::kSignPinRefused);
                break;
            }
            message::PlaceSignature(message, std::string_view(signature).substr(0, length));
            SignNextAhead(reader, head);
            if (texts_.logsMessage) Log("待发送数据：[%s]", message.c_str());

            std::string msgId;
            r = services_.transport.ExpSendDataInUnit(message, texts_.profile, &msgId);
            if (r < 0) {
                // MQ backs the unit out: the lines of this batch are not on the queue
                Log("ERR: ExpSendData, ret = [%d]", r);
                if (inBatch > 0) Log("ERR: 本批已放入mq队列的%d票数据已撤回", inBatch);
                inBatch = 0;
                putFailed = true;
                progress_.UnitBackedOut();
                held.BatchEnded();
                result = Format("数据放入mq队列错误-返回码：%d", r);
                sendResult = r;
                mqPassing = !RefusedForItself(services_.transport.LastMqReason());
                break;
            }
            reader.Accept();
            batchLines.push_back(trace::SentLine{fileName,
                                                 reader.LineNumber(),
                                                 std::string(type_.Family()),
                                                 std::string(type_.code),
                                                 LineKeys(type_, line),
                                                 trace::MessageIdText(msgId),
                                                 {}});
            Log(texts_.sentLine, r);
            ++sentOfFile;
            if (++inBatch < batchSize_) continue;
            if ((r = commit(false)) < 0) {
                result = Format("数据放入mq队列错误-返回码：%d", r);
                sendResult = r;
                mqPassing = true;
                break;
            }
        }
        ahead_.Drop();  // the line after a failure, or after a change, is not sent now
        // The lines put before a failing check or signature went out, as they would one by one.
        if (!putFailed && sendResult >= 0) {
            if (int r = commit(reachedEnd); r < 0) {
                result = Format("数据放入mq队列错误-返回码：%d", r);
                sendResult = r;
                mqPassing = true;
            }
        } else if (!putFailed) {
            commit(false);  // the lines put before the card failed
        }

        // Taken only as it was when opened: the same size and modification, and still the file of that
        // name (a writer that renames a new file over it leaves the one read here unnamed).
        platform::FileStatus after, nowNamed;
        changed = changed || file.Status(after) != 0 || !after.SameContentAs(before) ||
                  platform::StatNoFollow(path, nowNamed) != 0 || !(nowNamed.id == before.id);
        if (changed && !readFailed) {
            ++summary_.filesChanged;
            bool noted = committed.bytes == 0 || Note(path, shown, before, committed, false, processed);
            Log("平文件【%s】在发送期间被改动，已发送前%d行%s，其余留待下次发送", shown.c_str(),
                committed.lines, noted ? "" : "（未能记下）");
            Record(fileName, created, processed, "平文件在发送期间被改动-留待下次发送");
            if (mqPassing) Hold(Format("平文件【%s】留在上载目录", shown.c_str()));
            return sendResult < 0 ? FileOutcome::EndRun : FileOutcome::Next;
        }
        // The record is written once the file's move is on disk (MoveFlatFile flushes it), so that no
        // power cut leaves a record of a file that is back where the pass found it.
        if (sendResult < 0) {
            // the card failed, not the file, and nothing of it went out: it waits for the mended card;
            // so does a file MQ could not take now, with what of it was committed noted
            if (cardUnusable || mqPassing)
                ++summary_.filesFailed;
            else
                Failed(path);
            if (mqPassing)
                Hold(Format("平文件【%s】留在上载目录，已提交前%d行", shown.c_str(), committed.lines));
            Record(fileName, created, processed, result);
            return FileOutcome::EndRun;
        }
        if (checkResult < 0 || readFailed) {
            if (readFailed)
                ++summary_.filesFailed;  // a read error may pass: the file stays
            else
                Failed(path);
            Record(fileName, created, processed, result);
            return FileOutcome::Next;
        }
        Log("平文件【%s】上载成功", shown.c_str());
        ++summary_.filesSent;
        // the record waits for the flush of the move (BackupMoves), as far as the next few files
        auto movedTo = std::make_shared<std::string>();
        auto settled = [=, this](bool durable) {
            if (!durable) return NotBackedUp(path, shown, fileName, created, processed, before, committed);
            Forget(path);
            Record(fileName, created, processed, logs::kUploadSuccess);
            // a writer that holds the file open may have gone on writing until the move, and after it:
            // the file is looked at under its new name, which the rename gave the same file
            platform::FileStatus moved;
            if (platform::StatNoFollow(*movedTo, moved) != 0 || !moved.SameContentAs(before))
                WrittenWhileMoved(path, shown, *movedTo, before, committed, processed);
        };
        file.Close();
        if (backups_.Move(path, item_.BackupDir, services_.clock, settled, movedTo.get()) == kNotMoved)
            NotBackedUp(path, shown, fileName, created, processed, before, committed);
        else if (backups_.Waiting() >= kMovesFlushedTogether)
            backups_.Flush();
        return FileOutcome::Next;
    }

    // A file sent whole that could not be moved (or whose move could not be flushed): every line is on
    // the queue, so the next pass must not send them again.
    void NotBackedUp(const std::string& path, const std::string& shown, const std::string& fileName,
                     const std::string& created, const std::string& processed,
                     const platform::FileStatus& status, const Committed& sent) {
        ++summary_.filesNotMoved;
        if (Note(path, shown, status, sent, true, processed))
            Log("ERR: 平文件【%s】已全部发送但未能备份，已记入%s，以后不再发送", shown.c_str(),
                progress_.Where().c_str());
        Record(fileName, created, processed, logs::kUploadSuccess);
    }

    // A writer appended to the file between the last look and its move into the backup directory:
    // what it wrote was not sent. The file goes back under its name with the note of what was, so the
    // next pass sends the rest.
    void WrittenWhileMoved(const std::string& path, const std::string& shown, const std::string& movedTo,
                           const platform::FileStatus& status, const Committed& sent,
                           const std::string& processed) {
        if (platform::MoveFileDurably(movedTo, path) == 0) {
            Note(path, shown, status, sent, true, processed);
            Log("平文件【%s】备份时仍在被写入，已移回上载目录，其后写入的数据下次发送", shown.c_str());
        } else {
            ++summary_.filesNotMoved;
            Log("ERR: 平文件【%s】备份时仍在被写入，第%d行以后写入的数据未发送，请从%s中取出重新放入上载目录",
                shown.c_str(), sent.lines, ShownPath(movedTo).c_str());
        }
    }

    FileOutcome NotRegular(const std::string& path, const std::string& shown, const std::string& fileName,
                           const std::string& created, const std::string& processed,
                           platform::FileKind kind) {
        Refused(path, fileName, created, processed, Format("不是普通文件（%s）", KindText(kind)),
                Format("%s不是普通文件（%s），不读取，移入错误目录", shown.c_str(), KindText(kind)));
        return FileOutcome::Next;
    }

    // Asks the card for the signatures of the lines after the one in hand while that one goes out:
    // each line as the pass will frame it (the same header, so the same bytes), as far as the card's
    // queue takes them.
    void SignNextAhead(FlatFileReader& reader, const std::string& head) {
        for (std::size_t k = ahead_.Waiting(); k < transport::kMaxSignaturesAhead; ++k) {
            std::string_view next;
            if (reader.Peek(k, next) != FlatFileReader::Got::Line || next.size() > kMaxLineSignedAhead)
                return;
            aheadMessage_.assign(head);
            aheadMessage_.append(next);
            if (!ahead_.Start(message::SignedPart(aheadMessage_), kSignatureField)) return;
        }
    }

    const settings::Station& station_;
    const settings::SystemSettings& settings_;
    const settings::MessageItem& item_;
    const MessageType& type_;
    const message::SendTexts& texts_;
    SendServices& services_;
    SendSummary ownSummary_;
    SendSummary& summary_;
    std::string module_;
    CheckContext check_;
    SentProgress progress_;
    UploadOptions options_;
    int batchSize_;  // lines per unit of work on the queue
    trace::TraceIndex trace_;
    SentNotes notes_;                // ends before trace_
    transport::SigningAhead ahead_;  // ends before the run closes the card
    std::string aheadMessage_;
    bool held_ = false;
    BackupMoves backups_;  // its waiting records use the members above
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
    int result = kSendRunDone;
    HVLog(module.c_str(), "******************* 开始执行发送[%s]程序 *******************", pattern.c_str());
    FlatFileList files;
    int scan = ScanFlatFiles(module, item.UpdownloadPath, type.mask, files);
    if (scan == kScanNothing) {
        HVLog(module.c_str(), "没有发现符合条件的平文件");
    } else if (scan != kScanFound) {
        HVLog(module.c_str(), "查询平文件时出错，请检查平文件路径");
        if (summary) ++summary->scanFailures;
    } else {
        SortByCreationTime(files);
        PatternRun run(station, settings, item, type, services, summary);
        run.Run(files, message);
        if (run.Held()) result = kSendRunHeld;
    }
    HVLog(module.c_str(), "********************发送[%s]程序执行完毕********************\n", pattern.c_str());
    services.transport.ExpFreeTransport();
    services.signer.ClearSignEnv();
    return result;
}

int SendPass(const settings::Station& station, settings::SystemSettings settings, SendServices& services,
             SendSummary* summary) {
    for (int i = 0; i < settings.ItemCount && i < settings::kMaxItems; ++i) {
        const settings::MessageItem& item = settings.Items[static_cast<std::size_t>(i)];
        if (item.ItemTag != settings::kUploadTag) continue;
        HVLog(station.LogModuleName.c_str(), "发送%s数据......", item.Name.c_str());
        bool held = false;
        for (const MessageType& type : MessageTypes()) {
            held = SendFilesOfType(station, settings, i, type, services, summary) == kSendRunHeld;
            if (held) break;
        }
        services.transport.ExpFreeTransport();
        if (held) break;  // MQ will not take more now: every other file waits for the next pass
    }
    return 0;
}

}  // namespace upload
