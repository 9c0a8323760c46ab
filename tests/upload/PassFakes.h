#pragma once
// What the tests of the send and receive passes run them on: a temporary station home with its
// settings and a clock standing still, a transport library that keeps the messages in memory (and
// fails where a test says), and a card that signs with a counter (and fails where a test says).
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "log/HVLog.h"
#include "platform/FileSystem.h"
#include "platform/FixedClock.h"
#include "settings/SystemSettings.h"
#include "support/TempHome.h"
#include "transport/CardInterface.h"
#include "transport/CardSigner.h"
#include "transport/HvLibrary.h"
#include "transport/SoftwareCard.h"
#include "transport/Transport.h"

namespace pass_test {

// Signs "SIG(n)" for the n-th signature; the signature call named by failOn fails with failCode, and
// from the opening named by failOpenFrom on the card cannot be opened (no token).
class CountingCard final : public transport::CardInterface {
  public:
    int SpcInitEnvEx() override {
        ++opens;
        return failOpenFrom && opens >= failOpenFrom ? transport::kSpcNoToken : 0;
    }
    int SpcVerifyPIN(std::string_view pin) override {
        lastPin = std::string(pin);
        return 0;
    }
    int SpcSignData(std::string_view data, std::string& raw, std::size_t& rawLength) override {
        ++signatures;
        signed_.emplace_back(data);
        if (signatures == failOn) return failCode;
        raw = "SIG(" + std::to_string(signatures) + ")";
        rawLength = raw.size();
        return 0;
    }
    int SpcEncodePEM(std::string_view raw, std::string& text, std::size_t& length) override {
        text = std::string(raw);
        length = text.size();
        return 0;
    }
    std::string SpcGetErrMsg(int code) const override { return "card error " + std::to_string(code); }
    void SpcClearEnv() override { ++clears; }

    int failOn = 0, failCode = transport::kSpcSignFailed, failOpenFrom = 0;
    int signatures = 0, opens = 0, clears = 0;
    std::string lastPin;
    std::vector<std::string> signed_;  // the data of every signature asked for
};

struct Sent {
    std::string profile, message;
};

// The transport library with the queues in memory. A received message leaves `incoming` only with
// the commit, as over MQ.
class MemoryLibrary final : public transport::HvLibrary {
  public:
    MemoryLibrary() : HvLibrary(noMq_) {}

    int HVSetTransConfigFile(transport::HvHandle, std::string_view) override { return 0; }
    int HVSetSendTransInfoByFile(transport::HvHandle, std::string_view profile) override {
        profile_ = std::string(profile);
        return 0;
    }
    int HVSetReceiveTransInfoByFile(transport::HvHandle, std::string_view) override { return 0; }
    int HVSendData(transport::HvHandle, std::string_view message) override {
        ++putCalls;
        if (putCalls == failPutOn) return FailWith(transport::kHvMqPutFailed, "MQPUT OUTQ failed");
        sent.push_back({profile_, std::string(message)});
        if (afterPut) afterPut();
        return 0;
    }
    // Under syncpoint the message waits in the unit; the commit puts it in `sent`, a failing put or
    // a backout drops the unit.
    int HVSendDataUnderSyncpoint(transport::HvHandle, std::string_view message) override {
        ++putCalls;
        if (putCalls == failPutOn) {
            DropUnit();
            return FailWith(transport::kHvMqPutFailed, "MQPUT OUTQ failed");
        }
        inUnit_.push_back({profile_, std::string(message)});
        lastPut = std::string(message);
        if (afterPut) afterPut();
        return 0;
    }
    int HVReceiveData(transport::HvHandle, std::string& buffer, std::size_t& length, int) override {
        ++getCalls;
        if (getCalls == failGetOn) return Fail(transport::kHvMqGetFailed, "MQGET INQ failed: reason 2009");
        if (taken_ >= incoming.size()) return transport::kHvNoMessage;
        buffer = incoming[taken_++];
        length = buffer.size();
        return 0;
    }
    int HVGetBackoutCount(transport::HvHandle, int& count) override {
        auto it = taken_ > 0 ? backoutCountOf.find(incoming[taken_ - 1]) : backoutCountOf.end();
        count = it == backoutCountOf.end() ? 0 : it->second;
        return 0;
    }
    // The MsgId of a message is a digest of its bytes: the same message taken again has the same one.
    int HVGetMessageId(transport::HvHandle, std::string& id) override {
        id = taken_ > 0 ? std::to_string(std::hash<std::string>{}(incoming[taken_ - 1])) : std::string();
        return 0;
    }
    int HVCommitReceive(transport::HvHandle) override {
        ++commits;
        if (commits == failCommitOn) {
            RaiseBackoutCounts();
            taken_ = 0;  // MQ backs the unit out
            DropUnit();
            return FailWith(transport::kHvMqCommitFailed, "MQCMIT failed");
        }
        sent.insert(sent.end(), inUnit_.begin(), inUnit_.end());
        inUnit_.clear();
        for (auto& [key, note] : progressInUnit_)
            if (note)
                progress[key] = *note;
            else
                progress.erase(key);
        progressInUnit_.clear();
        if (afterCommit) afterCommit();
        incoming.erase(incoming.begin(), incoming.begin() + static_cast<std::ptrdiff_t>(taken_));
        taken_ = 0;
        return 0;
    }
    int HVBackoutReceive(transport::HvHandle) override {
        ++backouts;
        RaiseBackoutCounts();
        taken_ = 0;
        DropUnit();
        return 0;
    }
    int HVFreeTransData(transport::HvHandle* h) override {
        RaiseBackoutCounts();
        taken_ = 0;  // what was not committed goes back
        DropUnit();
        return HvLibrary::HVFreeTransData(h);
    }
    // With `progressQueue`, the send profile has a progress queue: `progress` (key -> note) as
    // committed, the unit's changes waiting for the commit.
    int HVPutProgressUnderSyncpoint(transport::HvHandle, std::string_view key,
                                    std::string_view note) override {
        if (!progressQueue) return Fail(transport::kHvNoProgressQueue, "no progress queue");
        progressInUnit_[std::string(key)] = std::string(note);
        return 0;
    }
    int HVRemoveProgressUnderSyncpoint(transport::HvHandle, std::string_view key) override {
        if (!progressQueue) return Fail(transport::kHvNoProgressQueue, "no progress queue");
        progressInUnit_[std::string(key)] = std::nullopt;
        return 0;
    }
    int HVReadProgress(transport::HvHandle, std::vector<std::string>& notes) override {
        notes.clear();
        if (!progressQueue) return Fail(transport::kHvNoProgressQueue, "no progress queue");
        if (++progressReads == failProgressReadOn) return FailWith(transport::kHvMqGetFailed, "MQGET failed");
        for (const auto& [key, note] : progress) notes.push_back(note);
        return 0;
    }
    int HVGetLastMqReason(transport::HvHandle, int& reason) override {
        reason = lastReason_;
        return 0;
    }
    // A process killed now: what its unit held goes, as MQ backs out the unit of a connection that
    // ended without a commit.
    void Killed() {
        taken_ = 0;
        DropUnit();
    }
    int HVSetOptionValue(transport::HvHandle secure, std::string_view name, std::string_view value) override {
        if (++optionCalls == failOptionOn) return Fail(transport::kHvBadOptionValue, "password refused");
        return HvLibrary::HVSetOptionValue(secure, name, value);
    }
    // A signature verifies when it reads "GOOD:" and the length of the data it covers; with
    // realSignatures, as the library checks it against port.cer.
    int HVVerifySign(transport::HvHandle secure, std::string_view data, std::string_view signature,
                     const transport::HvCertificate& certificate) override {
        verified.emplace_back(data);
        if (realSignatures) return HvLibrary::HVVerifySign(secure, data, signature, certificate);
        if (signature == "GOOD:" + std::to_string(data.size())) return 0;
        return Fail(transport::kHvSignatureMismatch, "signature does not match");
    }
    int GetKeyValueEx(std::string_view, std::string_view section, std::string_view key, std::string& value,
                      std::size_t size) override {
        auto it = config.find(std::string(section) + "/" + std::string(key));
        if (it == config.end()) return Fail(transport::kHvNoSuchKey, "no such key");
        value = it->second.substr(0, size - 1);
        return 0;
    }

    std::vector<Sent> sent;
    std::function<void()> afterPut;     // after every put, committed or not
    std::function<void()> afterCommit;  // after every commit that succeeded
    int failReason = 2053;              // MQ's reason of the failures asked for (MQRC_Q_FULL)
    bool progressQueue = false;
    std::map<std::string, std::string> progress;
    int progressReads = 0, failProgressReadOn = 0;
    std::string lastPut;
    int putCalls = 0, failPutOn = 0;
    std::vector<std::string> incoming;
    int getCalls = 0, failGetOn = 0, commits = 0, failCommitOn = 0, backouts = 0;
    int optionCalls = 0, failOptionOn = 0;
    std::vector<std::string> verified;
    bool realSignatures = false;
    std::map<std::string, std::string> config;  // "SECTION/key" -> value of zez2a.ini
    std::map<std::string, int> backoutCountOf;  // message -> its MQ backout count (0 when absent)

  private:
    // The messages taken in a unit that is backed out go back with their backout counts raised, as
    // in MQ.
    void RaiseBackoutCounts() {
        for (std::size_t i = 0; i < taken_; ++i) ++backoutCountOf[incoming[i]];
    }
    int FailWith(int code, const std::string& text) {
        Fail(code, text + ": reason " + std::to_string(failReason));
        lastReason_ = failReason;
        return code;
    }
    void DropUnit() {
        inUnit_.clear();
        progressInUnit_.clear();
    }

    mqcontrol::MqEntryPoints noMq_;
    int lastReason_ = 0;
    std::map<std::string, std::optional<std::string>> progressInUnit_;
    std::string profile_;
    std::size_t taken_ = 0;
    std::vector<Sent> inUnit_;
};

// A station home: upload item 0 (upload/, error/, backup/), download item 1 (download/,
// download-error/, receipt-backup/), the clock at 2026-05-06 09:30:00.
class PassHome {
  public:
    PassHome() {
        clock.SetLocal(2026, 5, 6, 9, 30, 0);
        logs::HVLogConfigure(home.Dir(), clock);
        station.HomeDir = home.Path();
        station.LogModuleName = "MFT";
        station.SENDID = "000000000000DEMO01";
        auto& s = station.Settings;
        s.ItemCount = 2;
        s.Items[0] = {
            "UPDIR", "上载目录", "0", home.File("upload/"), home.File("error/"), home.File("backup/"), ""};
        s.Items[1] = {"DWONDIR",
                      "下载目录",
                      "1",
                      home.File("download/"),
                      home.File("download-error/"),
                      home.File("receipt-backup/"),
                      ""};
        s.SystemName = "MFT";
        s.UpDownMode = "0";
        s.ErrMode = "0";
        s.IcCodePwd.Assign("246810");
        station.DownloadItemIndex = 1;
        for (auto dir : {"upload", "error", "backup", "download", "download-error", "receipt-backup"})
            platform::CreateDirectories(home.File(dir));
        transport::TransportOptions options;
        options.transportHome = [this] { return std::optional<std::string>(home.File("hvt")); };
        options.securePassword = "k3y9";
        // the memory library does not check signatures with it, but the transport judges it as the
        // certificate receipts are believed by
        home.Write("port.cer", CentreCertificate());
        options.certificateFile = home.File("port.cer");
        transport_ = std::make_unique<transport::Transport>(library, options);
    }
    ~PassHome() { logs::HVLogConfigure("", platform::DefaultClock()); }
    // A valid certificate of a key made once for the test program.
    static const std::string& CentreCertificate() {
        static const std::string pem = [] {
            testing_support::TempHome dir;
            transport::CardFiles files = transport::CardFiles::InDirectory(dir.Path());
            std::string error, text;
            if (transport::CreateSoftwareCard(files, "2468", "data centre", platform::DefaultClock(), 365,
                                              error, 4096) == 0)  // only its certificate is used
                platform::ReadWholeFile(files.certFile, text);
            return text;
        }();
        return pem;
    }
    PassHome(const PassHome&) = delete;
    PassHome& operator=(const PassHome&) = delete;

    transport::Transport& Transport() { return *transport_; }
    // The station's day log and record file of the clock's day, as written (GBK, CR LF).
    std::string DayLog() const { return home.Read("log/MFT/MFT" + Today() + ".log"); }
    std::string Records() const { return home.Read("log/MFT/MFT" + Today() + "_file.log"); }
    std::string Today() const {
        platform::LocalTime t = clock.LocalNow();
        char buf[16];
        std::snprintf(buf, sizeof buf, "%04d%02d%02d", t.year, t.month, t.day);
        return buf;
    }
    // Names in a directory below the home, sorted.
    std::vector<std::string> Files(const std::string& dir) const {
        std::vector<platform::FileInfo> found;
        platform::FindFiles(home.File(dir), "*", found);
        std::vector<std::string> names;
        for (const auto& f : found) names.push_back(f.name);
        std::sort(names.begin(), names.end());
        return names;
    }

    // The same without the directories (the download directory's hidden staging directory among them).
    std::vector<std::string> FilesOnly(const std::string& dir) const {
        std::vector<std::string> names;
        for (const auto& name : Files(dir))
            if (!platform::IsDirectory(home.File(dir + "/" + name))) names.push_back(name);
        return names;
    }

    testing_support::TempHome home;
    platform::FixedClock clock;
    settings::Station station;
    MemoryLibrary library;
    CountingCard card;
    transport::CardSigner signer{card};

  private:
    std::unique_ptr<transport::Transport> transport_;
};

}  // namespace pass_test
