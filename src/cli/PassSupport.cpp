/*
 * Loads a station's settings and runs one send or receive pass over them, turning the outcome into
 * terminal lines and an exit code. A pass first takes its turn: the run and log directories are
 * probed, then the lock of its kind is asked for, and a refusal ends the call before any message
 * is handled. After that the callbacks print progress while the pass works, the summary it filled
 * is recorded under the home, and the same summary decides what is printed and returned. The
 * station must be loaded before either pass is run.
 */
#include "cli/PassSupport.h"

#include <cerrno>
#include <cstdio>

#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "cli/Home.h"
#include "cli/StopSignal.h"
#include "download/DownloadReceipts.h"
#include "download/PassRecord.h"
#include "log/TimeText.h"
#include "platform/FileSystem.h"
#include "platform/HomeLayout.h"
#include "platform/PassLock.h"
#include "platform/StringFormat.h"
#include "settings/AssistDirs.h"
#include "settings/LoadSettings.h"
#include "upload/PassTurn.h"
#include "upload/SendPass.h"
#include "upload/SendPassRecord.h"

namespace cli {

// Each part is padded to two digits: five past nine and seven seconds gives "09:05:07".
std::string TimeOfDay(const platform::Clock& clock) {
    platform::LocalTime t = clock.LocalNow();
    return Format("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

// Leaves the station filled from the home and passes on the code of LoadSettings unchanged;
// callers need only test it for 0, since the failure has been printed here under the name in
// `command`.
int LoadStation(settings::Station& station, const char* command) {
    CliPrompt prompt(CliPrompt::Answer::No, true);
    int configCode = 0;
    // Settings are reset and the home is set before loading, because LoadSettings gets the station
    // itself and nothing from an earlier load may remain in it.
    station.Settings = {};
    station.HomeDir = Home().Dir();
    int r = settings::LoadSettings(station, prompt, &configCode);
    // Runs whatever LoadSettings returned; only r decides the result.
    settings::ReadAssistDirs(station);
    if (r != 0)
        std::fprintf(stderr,
                     "stationctl %s: the settings could not be loaded (config/config.ini: %d, "
                     "config/port.ini missing, "
                     "or a settings file too large, named above); the day log under log/ tells why\n",
                     command, configCode);
    return r;
}

namespace {

// Tells the errors that mean "no right to write here" from the rest. A full disk (ENOSPC), for
// example, is not one of them and does not end the probe in TakeTurn.
bool Unwritable(int e) {
    return e == EROFS || e == EACCES || e == EPERM;
}

// Takes the pass's turn: 0, or the exit code (the line on stderr) when it must not run. A home the
// pass could not write into is told as such before anything is touched, not taken for a busy one.
int TakeTurn(const settings::Station& station, platform::PassKind kind, int waitMs,
             platform::PassLock& lock) {
    const char* what = kind == platform::PassKind::Send ? "send" : "receive";
    const platform::HomeLayout home(station.HomeDir);
    // The first directory that cannot be written ends the loop, so the message names that one even
    // when the other has the same trouble.
    for (const std::string& dir : {home.RunDir(), home.LogDir()}) {
        // The result is not looked at here: the probe below finds out whether the directory exists
        // and can be written.
        platform::CreateDirectories(dir);
        // a directory that could not be made: the home it would be made in tells why
        if (int e = platform::DirectoryWritable(platform::IsDirectory(dir) ? dir : home.Root());
            Unwritable(e)) {
            std::fprintf(stderr,
                         "stationctl %s: the home cannot be written: %s: %s; this %s pass was not run\n",
                         what, dir.c_str(), platform::ErrorText(e).c_str(), what);
            return kExitHomeUnwritable;
        }
    }
    // Filled by TakePassTurn; it may still be empty when the lock is held, and the message then
    // says that the holder is not yet named.
    std::string holder;
    int r = upload::TakePassTurn(station, kind, waitMs, lock, holder);
    if (r == 0) return 0;
    std::string path = platform::PassLockPath(station.HomeDir, kind);
    // kPassLockHeld is told apart first; what remains is treated as a system error number and goes
    // through Unwritable and ErrorText.
    if (r == platform::kPassLockHeld) {
        std::fprintf(
            stderr, "stationctl: another %s pass runs in this home (%s, lock %s); this %s pass was not run\n",
            what, holder.empty() ? "holder not yet named" : holder.c_str(), path.c_str(), what);
        return kExitBusy;
    }
    // The directories passed the probe, yet the lock file itself can still be refused, so the same
    // exit code is given here with the lock's path.
    if (Unwritable(r)) {
        std::fprintf(stderr, "stationctl %s: the home cannot be written: %s: %s; this %s pass was not run\n",
                     what, path.c_str(), platform::ErrorText(r).c_str(), what);
        return kExitHomeUnwritable;
    }
    // Other errors also end as kExitBusy: the caller learns that the pass did not run, and the
    // text on stderr gives the reason.
    std::fprintf(stderr, "stationctl: the pass lock %s cannot be had: %s; this %s pass was not run\n",
                 path.c_str(), platform::ErrorText(r).c_str(), what);
    return kExitBusy;
}

}  // namespace

// The parser writes into `seconds` after this function has returned, so the variable must outlive
// the parse. The upper limit keeps the later conversion to milliseconds within a 32-bit int: 86400
// * 1000 is 86400000.
void AddWaitOption(CLI::App& app, const char* kind, int& seconds) {
    app.add_option("--wait", seconds,
                   std::string("while another ") + kind +
                       " pass holds the lock, wait up to this long for it (default 0: do not wait)")
        ->type_name("SECONDS")
        ->check(WholeNumber(0, 86400, "a number of seconds from 0 to 86400"));
}

int RunSendPass(const settings::Station& station, upload::PassServices& services, int waitMs) {
    // Declared first so that it outlives the recording and the printing below: the turn covers the
    // whole pass, not just the sending.
    platform::PassLock lock;
    if (int turn = TakeTurn(station, platform::PassKind::Send, waitMs, lock)) return turn;
    // Taken after the turn, so time spent waiting for the lock does not count as part of the pass.
    const std::string started = logs::FormatNow(services.Clock());
    // A reference into `services`, which belongs to the caller and lives on after this call.
    upload::SendServices& send = services.Send();
    send.stopRequested = &StopRequested;  // stationctl run's SIGTERM: the file in hand is finished
    send.onFile = [&](std::string_view name, std::string_view result) {
        PrintOut(TimeOfDay(services.Clock()) + " 上载 " + std::string(name) + ": " + std::string(result));
    };
    upload::SendSummary s;
    upload::SendPass(station, station.Settings, send, &s);
    // Both hooks are taken out again because the send services outlive this call, while the lambda
    // refers to its parameters.
    send.onFile = nullptr;
    send.stopRequested = nullptr;
    upload::RecordSendPass(station.HomeDir, services.Clock(), started, s, services.MqLibraryPath());
    // The text about skipped files is a temporary that lives until the whole PrintOut statement
    // ends, so its c_str() stays valid while the outer Format reads it.
    PrintOut(Format("%s 发送完毕：%d个文件上载成功，%d个文件失败，%d条报文已发送%s",
                    TimeOfDay(services.Clock()).c_str(), s.filesSent, s.filesFailed, s.messagesSent,
                    s.filesSkipped ? Format("，%d个已发送过的文件未再发送", s.filesSkipped).c_str() : ""));
    if (s.filesChanged)
        PrintOut(Format("%d个文件在发送期间被改动，已发送的部分已记下，其余下次发送", s.filesChanged));
    if (s.filesWaiting) PrintOut(Format("%d个文件改动后未满最短间隔，下次再发送", s.filesWaiting));
    if (s.scanFailures) PrintErr(Format("%d个上载目录无法读取（见日志）", s.scanFailures));
    if (s.filesNotMoved) PrintErr(Format("%d个文件未能移出上载目录（见日志）", s.filesNotMoved));
    // A reason code of 0 means there is no MQ number to show, so the wording speaks of the
    // transport and points to the log.
    if (s.heldByMq)
        PrintErr(s.mqReason
                     ? Format("MQ暂不能完成操作（原因码%d），其余文件留在上载目录，下次接着发送", s.mqReason)
                     : std::string("传输接口暂不能完成操作（见日志），其余文件留在上载目录，下次接着发送"));
    // Directory trouble outranks failed files: with scanFailures 1 and filesFailed 2 the result is
    // kExitDirectory. Skipped, changed and waiting files do not affect the code.
    if (s.scanFailures || s.filesNotMoved) return kExitDirectory;
    return s.filesFailed || s.heldByMq ? kExitFaults : kExitOk;
}

int RunReceivePass(const settings::Station& station, upload::PassServices& services, int waitMs) {
    platform::PassLock lock;
    if (int turn = TakeTurn(station, platform::PassKind::Receive, waitMs, lock)) return turn;
    const std::string started = logs::FormatNow(services.Clock());
    // Built locally for this pass, so its callback needs no clearing afterwards, unlike the shared
    // send services.
    download::ReceiveServices receive{services.Transport(), services.Clock(), {}, &StopRequested};
    receive.onDelivery = [&](std::string_view file, bool delivered) {
        PrintOut(TimeOfDay(services.Clock()) + (delivered ? " 下载 " : " 下载失败 ") + std::string(file));
    };
    download::ReceiveSummary s;
    download::DownloadReceipts(station, station.Settings, receive, &s);
    download::RecordReceivePass(station.HomeDir, services.Clock(), started, s, services.MqLibraryPath());
    PrintOut(Format("%s 接收完毕：收到%d条回执消息，保存%d条，隔离%d条，交付%d个回执文件",
                    TimeOfDay(services.Clock()).c_str(), s.received, s.stored, s.quarantined, s.delivered));
    if (s.receiveFailed) PrintErr("从队列中接收数据出错（见日志 log/exp/）");
    if (s.leftOnQueue) PrintErr("有回执未能保存，已留在队列中，下次接收时再取");
    if (s.refused) PrintErr("本次不接收回执：站点设置不允许（见日志 log/exp/）");
    if (s.deliveryFailures) PrintErr(Format("%d个回执文件未能交付到下载目录", s.deliveryFailures));
    // Quarantined messages make the pass end with kExitFaults although they get no line of their
    // own on stderr; their number is in the summary line above.
    return s.receiveFailed || s.leftOnQueue || s.refused || s.deliveryFailures || s.quarantined ? kExitFaults
                                                                                                : kExitOk;
}

}  // namespace cli
