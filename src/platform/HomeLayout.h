#pragma once
// Where every file of a station's home lies, in one place: one function per kind of file. The same
// layout serves the program's own directory (ModuleDir: VOZUririv.ini, registry.ini, the configuration
// tool's logs), which is a home of the same shape.
//
//   config/        config.ini, port.ini, card.ini, upload.ini, trace.ini, secret.ini, registry.ini,
//   VOZUririv.ini card/          the software card (card.key, card.cer) and a SoftHSM2 token's files port.cer
//   the data centre's certificate, against which receipts are verified trace.db       the evidence index
//   (with SQLite's trace.db-wal and trace.db-shm) log/<module>/  the day logs <module>YYYYMMDD.log and record
//   files <module>YYYYMMDD_file.log,
//                  the auxiliary logs YYYYMMDD.log
//   log/           the check log chklogYYYYMMDD.log, the sent-lines journal upload-sent.log, the
//                  receive journal receive-batch.log, the queue manager scripts' output mqscripts.log
//   run/           the pass locks send.lock, receive.lock, the last outcomes send.last, receive.last,
//                  the last outcomes that were not ok send.fault, receive.fault, and status.ack
//
// The layout lives in the platform layer because the logs and the pass lock, which come before the
// settings, need it. The home is always named explicitly: a program takes its current directory as
// the home only through CurrentDirectory(), at its start.
#include <string>
#include <string_view>

#include "platform/Clock.h"
#include "platform/PassLock.h"

namespace platform {

class HomeLayout {
  public:
    // `root` is the home directory, with or without its trailing separator. The programs always name
    // their home; an empty root leaves every path relative (the logger before it is told its home).
    explicit HomeLayout(std::string_view root);

    // The current directory as the home: the commands' documented default ("home is the directory the
    // program is started in"), taken once at start and handed on from there.
    static HomeLayout CurrentDirectory();

    // The home with its trailing separator.
    const std::string& Root() const { return root_; }
    // The home without its trailing separator (the settings' HomeDir); "/" for the root itself.
    std::string Dir() const;

    // A path a setting names: an absolute path as it is, a relative one below the home.
    std::string Resolve(std::string_view path) const;

    std::string ConfigDir() const;      // config/
    std::string ConfigFile() const;     // config/config.ini
    std::string PortFile() const;       // config/port.ini
    std::string CardSettings() const;   // config/card.ini
    std::string UploadOptions() const;  // config/upload.ini
    std::string TraceOptions() const;   // config/trace.ini
    std::string SecretFile() const;     // config/secret.ini
    std::string RegistryFile() const;   // config/registry.ini
    std::string AssistFile() const;     // config/VOZUririv.ini

    std::string CardDir() const;          // card/
    std::string SoftHsmDir() const;       // card/softhsm
    std::string PortCertificate() const;  // port.cer
    std::string TraceIndex() const;       // trace.db, the evidence index

    std::string LogDir() const;                               // log/
    std::string ModuleLogDir(std::string_view module) const;  // log/<module>/
    // log/<module>/<module>YYYYMMDD.log and log/<module>/<module>YYYYMMDD_file.log
    std::string DayLog(std::string_view module, const LocalTime& day) const;
    std::string RecordFile(std::string_view module, const LocalTime& day) const;
    std::string AuxLog(std::string_view module, const LocalTime& day) const;  // log/<module>/YYYYMMDD.log
    std::string CheckLog(const LocalTime& day) const;                         // log/chklogYYYYMMDD.log
    std::string ReceiveJournal() const;                                       // log/receive-batch.log
    std::string SentJournal() const;                                          // log/upload-sent.log
    std::string MqScriptsLog() const;                                         // log/mqscripts.log

    std::string RunDir() const;                     // run/
    std::string PassLockFile(PassKind kind) const;  // run/send.lock, run/receive.lock
    std::string LastOutcome(PassKind kind) const;   // run/send.last, run/receive.last
    std::string LastFault(PassKind kind) const;     // run/send.fault, run/receive.fault
    std::string StatusAck() const;                  // run/status.ack
    std::string MqRunningSocket() const;            // mqrunning.sock

  private:
    std::string root_;
};

// The day directory below a directory of the settings (BackupDir, ErrDir): dir + YYYYMMDD + separator.
// `dir` is a plain prefix, as the settings hold it.
std::string DayDirectory(std::string_view dir, const LocalTime& day);

// The quarantine beside a backup directory: its parent + "quarantine" + separator ("backup/" and
// "backup" alike give "quarantine/"; a directory without parent gives the relative "quarantine/").
std::string QuarantineDirectory(std::string_view backupDir);

// YYYYMMDD of a day, as every dated file name of the home spells it.
std::string DayText(const LocalTime& day);

}  // namespace platform
